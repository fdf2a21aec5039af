#!/usr/bin/env bash
# Builds the app and the bundled reference server, starts the server on loopback
# and opens the app against it (as the app's built-in default address).
# One short line per step; the build's output only when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${PLOCKTORN_BUILD_DIR:-build}
mkdir -p .demo
build_log=.demo/build.log
: >"$build_log"

step() { printf '[%s/5] %s\n' "$1" "$2"; }
# Runs a command with its output in the build log; on failure shows the log and stops.
logged() {
    if ! "$@" >>"$build_log" 2>&1; then
        echo "Misslyckades: $*" >&2
        echo "---- $build_log ----" >&2
        cat "$build_log" >&2
        exit 1
    fi
}

step 1 "Kontrollerar paketen…"
logged scripts/install-deps.sh
first=""
[ -f "$build_dir/build.ninja" ] || first=" (första gången tar det några minuter)"
step 2 "Konfigurerar bygget…"
logged scripts/configure.sh
step 3 "Bygger appen och referensservern…$first"
started=$SECONDS
logged cmake --build "$build_dir" -j"$(nproc)" --target plocktorn plocktorn-devserver plocktorn-demo-profile
echo "      klart på $((SECONDS - started)) s (bygglogg: $build_log)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Ingen skärm hittades (DISPLAY är inte satt). Starta från en grafisk session, eller: xvfb-run -a $0" >&2
    exit 1
fi

step 4 "Startar referensservern…"
port=${PLOCKTORN_DEMO_PORT:-8790}
# Long enough after "Starta om Plocktorn-tjänster" to reach the reboot and power-off choices.
restart_down_ms=${PLOCKTORN_DEMO_RESTART_DOWN_MS:-90000}
log=.demo/devserver.log
"$build_dir/devserver/plocktorn-devserver" --port "$port" --db .demo/household.sqlite \
    --restart-down-ms "$restart_down_ms" >"$log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q '^LISTENING ' "$log" 2>/dev/null && break
    kill -0 $server_pid 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
done
url=$(sed -n 's/^LISTENING //p' "$log" | head -n1)
echo "      $url (användare: se devserver/README.md, logg: $log)"

export PLOCKTORN_DEFAULT_SERVER_URL="$url"
# A demo profile of its own (never the user's): a new one starts with two captures of
# real photos in its queue, owned by agneta, that upload once she has signed in.
# Its offline cache too: every file of the demo is in .demo/, so deleting it starts over.
export XDG_DATA_HOME="$PWD/.demo/profile/data" XDG_CONFIG_HOME="$PWD/.demo/profile/config" \
    XDG_CACHE_HOME="$PWD/.demo/profile/cache"
step 5 "Öppnar appen (demoprofil: .demo/profile)…"
if ! filled=$("$build_dir/devserver/plocktorn-demo-profile" 2>.demo/demo-profile.log); then
    cat .demo/demo-profile.log >&2
    exit 1
fi
printf '      %s\n' "$filled"

has_secret_service() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
# The private session's own start-up notices (an fd limit it may not raise, the
# keyring daemon's chatter) are no fault; everything the app prints passes.
quiet_session() {
    sed -u -E -e '/^dbus-daemon\[[0-9]+\]: .*Failed to set fd limit/d' -e 's/^discover_other_daemon: [0-9]+//' \
        -e '/^$/d'
}

app=("$build_dir/src/plocktorn" "$@")
if [ -n "${PLOCKTORN_GDB:-}" ]; then
    command -v gdb >/dev/null 2>&1 || { echo "gdb saknas (sudo apt-get install gdb)." >&2; exit 1; }
    # Prints every thread's backtrace when the app crashes.
    app=(gdb -q -batch -ex "set print thread-events off" -ex run -ex "thread apply all bt" --args "${app[@]}")
fi
set +e
if has_secret_service; then
    "${app[@]}"
    status=$?
else
    # No keyring on this machine: a private, throwaway one for this run.
    scripts/with-keyring.sh "${app[@]}" 2> >(quiet_session >&2)
    status=$?
fi
set -e

if [ "$status" -gt 128 ]; then
    signal=$(kill -l $((status - 128)) 2>/dev/null || echo $((status - 128)))
    case "$signal" in
    TERM | INT | HUP)
        # Asked to end (kill, Ctrl+C, the session closing): an ordinary end, no crash.
        echo "Appen avslutades (SIG$signal)."
        status=0
        ;;
    *)
        {
            echo "Appen kraschade (SIG$signal)."
            if command -v coredumpctl >/dev/null 2>&1; then
                echo "Bakåtspårning ur minnesdumpen: coredumpctl gdb plocktorn, sedan bt"
            fi
            echo "Kör under gdb för en bakåtspårning vid nästa krasch: PLOCKTORN_GDB=1 $0"
        } >&2
        ;;
    esac
fi
exit "$status"
