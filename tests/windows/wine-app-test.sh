#!/usr/bin/env bash
# The Windows program as packaged (the installation folder of the windows-mingw preset),
# run under Wine in a private X server against the reference server on loopback, used by
# keyboard as a person would. Arguments: the installation folder, the reference server.
# PLOCKTORN_WINE_SHOTS names a folder that keeps the screenshots. Exits 77 (skipped)
# only when the folder, Wine or the X tools are missing.
set -uo pipefail

folder=${1:-}
server=${2:-}
if [ -z "$folder" ] || [ ! -f "$folder/plocktorn.exe" ]; then
    echo "SKIPPED: no Windows installation folder (cmake --preset windows-mingw, then --install)"
    exit 77
fi
for tool in wine xdotool xprop xvfb-run import convert sqlite3 x86_64-w64-mingw32-objdump; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool missing (scripts/install-cross-deps.sh installs it)"; exit 77; }
done
if [ -z "${PLOCKTORN_WINE_TEST_INNER:-}" ]; then
    # Big enough for the window at 144 DPI.
    PLOCKTORN_WINE_TEST_INNER=1 exec xvfb-run -a -s "-screen 0 2000x1200x24" bash "$0" "$@"
fi
folder=$(cd "$folder" && pwd)

work=$(mktemp -d)
shots=${PLOCKTORN_WINE_SHOTS:-$work/shots}
mkdir -p "$shots"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
server_pid=""
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null
    wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# Stops the test at once: what follows depends on it.
fatal() {
    fail "$@"
    echo "--- server log (last lines):"
    tail -n 20 "$work/server.log" 2>/dev/null
    echo "$failures Windows checks failed"
    exit 1
}

# Every library the folder's programs import lies in the folder or is Windows' own.
system_dlls=$(ls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/ /usr/lib/wine/x86_64-windows/ 2>/dev/null | tr 'A-Z' 'a-z')
present=$(find "$folder" -type f -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z')
while IFS= read -r binary; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z'); do
        case "$dll" in api-ms-win-* | ext-ms-win-*) continue ;; esac
        grep -qxF "$dll" <<<"$present" || grep -qxF "$dll" <<<"$system_dlls" \
            || fail "imports: ${binary#"$folder"/} needs $dll, which the folder lacks"
    done
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' -o -name 'app.so' \))
[ "$failures" -eq 0 ] || fatal "the installation folder is incomplete"

wineboot -i >/dev/null 2>&1
# The test's choice of scene graph: Wine draws Qt's OpenGL black inside the host's child
# window. Wine hands the program no QT_* variable from here, so it goes into the
# Windows environment of the prefix.
wine reg add 'HKCU\Environment' /v QT_QUICK_BACKEND /d software /f >/dev/null 2>&1
wineserver -w

"$server" --port 0 --db "$work/server.sqlite" --log-requests >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
    url=$(sed -n 's/^LISTENING //p' "$work/server.out")
    [ -n "$url" ] && break
    sleep 0.1
done
[ -n "$url" ] || fatal "the reference server did not start"

app_pid=""
# start N: the program from its folder, as the Start menu starts it.
start() {
    rm -f "$work/exit$1"
    (
        cd "$folder" && PLOCKTORN_DEFAULT_SERVER_URL="$url" timeout 180 wine plocktorn.exe >"$work/out$1" 2>&1
        echo $? >"$work/exit$1"
    ) &
    app_pid=$!
}
window=""
# find_window: the program's top-level window, by its title.
find_window() {
    window=""
    for _ in $(seq 120); do
        window=$(xdotool search --name '^Plocktornet$' 2>/dev/null | head -n1)
        [ -n "$window" ] && return 0
        sleep 0.5
    done
    return 1
}
shot() { import -window "$window" "$shots/$1.png" 2>/dev/null; }
# click X Y NAME: a click at that point of the window (at 96 DPI), then its screenshot.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    settle "$3"
}
width() { xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p'; }
colours() { convert "$shots/$1.png" -format '%k' info: 2>/dev/null || echo 0; }
# settle NAME: waits until two screenshots a second apart are the same and more than a
# few colours (a page drawn, not a flat area).
settle() {
    local previous=""
    for _ in $(seq 60); do
        sleep 1
        shot "$1"
        local now
        now=$(md5sum <"$shots/$1.png")
        if [ "$now" = "$previous" ] && [ "$(colours "$1")" -gt 16 ]; then
            return 0
        fi
        previous=$now
    done
    return 1
}
requests() { grep -c "$1" "$work/server.log"; }
# await_requests PATTERN N: until the server has answered N requests like PATTERN (30 s).
await_requests() {
    for _ in $(seq 60); do
        [ "$(requests "$1")" -ge "$2" ] && return 0
        sleep 0.5
    done
    return 1
}
# close N: as the window's close button does (WM_CLOSE), then the exit code.
close() {
    wine taskkill /im plocktorn.exe >/dev/null 2>&1
    for _ in $(seq 60); do
        [ -f "$work/exit$1" ] && break
        sleep 0.5
    done
    [ -f "$work/exit$1" ] || fatal "start $1: still running 30 s after the window was closed"
    [ "$(cat "$work/exit$1")" = 0 ] || fail "start $1: exit code $(cat "$work/exit$1"), expected 0"
}

# First start: the sign-in page, typed into straight away.
start 1
find_window || fatal "start 1: no window titled Plocktornet"
settle signin || fatal "start 1: the sign-in page was not drawn ($(colours signin) colours)"
# Wine hands the window's style and class icon to X: a title bar (Motif decoration bit
# 8) and an icon.
decorations=$(xprop -id "$window" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/.* = //p' | cut -d, -f3 | tr -d ' ')
[ -n "$decorations" ] && [ $((decorations & 8)) -ne 0 ] || fail "start 1: the window has no title bar ($decorations)"
xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -q ' = ' || fail "start 1: the window has no icon"
xdotool type --delay 60 agneta
xdotool key Return
xdotool type --delay 60 agneta-losen-1
xdotool key Return
await_requests '^GET /api/finds ' 1
[ "$(requests '^POST /api/auth/login 200$')" -eq 1 ] || fatal "start 1: agneta did not sign in by keyboard"
[ "$(requests '^GET /api/finds 200$')" -ge 1 ] || fail "start 1: the home did not read the finds"
signed_in=$(sqlite3 "$work/server.sqlite" \
    "SELECT count(*) FROM tokens JOIN users ON users.id = tokens.user_id WHERE username = 'agneta' AND kind = 'refresh'")
[ "$signed_in" -ge 1 ] || fail "start 1: the server holds no session of agneta"
settle home || fail "start 1: the home was not drawn"
cmp -s "$shots/signin.png" "$shots/home.png" && fail "start 1: the window still shows the sign-in page"
# The home's first card, "Mina fynd", has the focus: Enter opens the list of one's finds.
xdotool key Return
settle finds || fail "start 1: the list of finds was not drawn"
cmp -s "$shots/home.png" "$shots/finds.png" && fail "start 1: Enter on \"Mina fynd\" did not open the list"
close 1

# Second start: the session kept in the Credential Manager opens the home at once.
start 2
find_window || fatal "start 2: no window titled Plocktornet"
finds=$(requests '^GET /api/finds 200$')
await_requests '^GET /api/finds 200$' $((finds + 1)) || fail "start 2: the home did not read the finds"
[ "$(requests '^POST /api/auth/login ')" -eq 1 ] || fail "start 2: signed in again instead of keeping the session"
settle home2 || fail "start 2: the home was not drawn"
width96=$(width)
# A capture from a photo file: the queue's button opens Windows' own file dialog (which
# needs COM in a single-threaded apartment), a typed path picks the photo, and the find
# and its photo reach the server.
convert -size 640x480 gradient:orange-navy "$work/photo.jpg"
click 525 357 queue && click 1010 652 picker || fail "start 2: the queue page was not drawn"
sleep 2
xdotool type --delay 40 "Z:${work//\//\\}\\photo.jpg"
xdotool key Return
settle capture && click 820 511 queued || fail "start 2: the capture dialog was not drawn"
await_requests '^POST /api/finds/[^/]*/images 200$' 1 || fail "start 2: the photo was not uploaded"
click 27 23 home-again || fail "start 2: the home was not drawn again"
# The menu, Inställningar, Appuppdatering: the page checks the server's update manifest
# at once and shows the demo's version, one build newer than this one.
click 1243 23 menu && click 66 294 settings && click 117 426 update || fail "start 2: the update page was not drawn"
await_requests '^GET /api/plocktorn/windows/latest 200$' 1 || fail "start 2: the update page did not check for updates"
close 2

# Third start at 144 DPI (Wine's LogPixels): the window keeps its size in the
# device-independent pixels, its client area half as wide again.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w
start 3
find_window || fatal "start 3: no window titled Plocktornet"
settle home144 || fail "start 3: the home was not drawn at 144 DPI"
width144=$(width)
[ $((width144 * 2)) -ge $((width96 * 3 - 8)) ] && [ $((width144 * 2)) -le $((width96 * 3 + 8)) ] \
    || fail "start 3: ${width144} px wide at 144 DPI, ${width96} px at 96 DPI"
close 3

[ "$failures" -eq 0 ] && echo "All Windows checks passed" && exit 0
echo "$failures Windows checks failed"
exit 1
