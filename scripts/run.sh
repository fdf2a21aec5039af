#!/usr/bin/env bash
# Builds the app and the bundled reference server, starts the server on loopback
# and opens the app against it (as the app's built-in default address).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=${PLOCKTORN_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target plocktorn plocktorn-devserver plocktorn-demo-profile

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Ingen skärm hittades (DISPLAY är inte satt). Starta från en grafisk session, eller: xvfb-run -a $0" >&2
    exit 1
fi

port=${PLOCKTORN_DEMO_PORT:-8790}
mkdir -p .demo
log=.demo/devserver.log
"$build_dir/devserver/plocktorn-devserver" --port "$port" --db .demo/household.sqlite >"$log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q '^LISTENING ' "$log" 2>/dev/null && break
    kill -0 $server_pid 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
done
url=$(sed -n 's/^LISTENING //p' "$log" | head -n1)
echo "Referensservern kör på $url (användare: se devserver/README.md)"

export PLOCKTORN_DEFAULT_SERVER_URL="$url"
# A demo profile of its own (never the user's): its queue starts with two captures of
# real photos, owned by agneta, that upload once she has signed in.
export XDG_DATA_HOME="$PWD/.demo/profile/data" XDG_CONFIG_HOME="$PWD/.demo/profile/config"
"$build_dir/devserver/plocktorn-demo-profile"
has_secret_service() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
if has_secret_service; then
    "$build_dir/src/plocktorn" "$@"
else
    # No keyring on this machine: a private, throwaway one for this run.
    scripts/with-keyring.sh "$build_dir/src/plocktorn" "$@"
fi
