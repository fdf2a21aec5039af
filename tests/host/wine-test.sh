#!/usr/bin/env bash
# The Windows host program, cross-built with mingw-w64 beside its stand-in engine and
# plug-ins, run under Wine in a private X server. Argument: the cross-build folder.
# Exits 77 (skipped) only when Wine or the cross build is missing.
set -uo pipefail

cross=${1:-}
if [ -z "$cross" ] || [ ! -f "$cross/plocktorn.exe" ]; then
    echo "SKIPPED: no cross-built plocktorn.exe (mingw-w64 missing; scripts/install-cross-deps.sh installs it)"
    exit 77
fi
if ! command -v wine >/dev/null; then
    echo "SKIPPED: Wine missing (scripts/install-cross-deps.sh installs it)"
    exit 77
fi
if [ -z "${PLOCKTORN_WINE_TEST_INNER:-}" ]; then
    # Big enough for 1280 x 720 at 175 % and its origin.
    PLOCKTORN_WINE_TEST_INNER=1 exec xvfb-run -a -s "-screen 0 2600x1600x24" bash "$0" "$@"
fi

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="dwmapi=n;mscoree,mshtml=" LANG=C.UTF-8
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
wineboot -i >/dev/null 2>&1
failures=0
log="$work/standin.log"

shown=""
fail() {
    echo "FAIL: $*"
    # The log of a failing run once, for the first of its failures.
    if [ "$shown" != "${current:-}" ]; then
        shown=${current:-}
        echo "--- stand-in log:"
        cat "$log" 2>/dev/null
        echo "---"
    fi
    failures=$((failures + 1))
}

# run NAME EXPECTED_CODE [VAR=VALUE ...] -- ARGS: starts the program from its folder.
run() {
    local name=$1 expected=$2
    current=$name
    shift 2
    local vars=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do vars+=("$1"); shift; done
    shift
    rm -f "$log"
    (cd "$cross" && env PLOCKTORN_STANDIN_LOG="$log" "${vars[@]}" timeout 60 wine plocktorn.exe "$@" >/dev/null 2>&1)
    local code=$?
    [ "$code" -eq "$expected" ] || fail "$name: exit code $code, expected $expected"
}

has() { grep -qxF -- "$2" "$log" || fail "$1: no line '$2'"; }
lacks() { ! grep -q -- "$2" "$log" || fail "$1: unexpected '$2'"; }
theme() {
    if [ "$1" = none ]; then
        wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' /v AppsUseLightTheme /f >/dev/null 2>&1
    else
        wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' /v AppsUseLightTheme /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    fi
}

# A start at 144 DPI with arguments, closed after its first frame.
theme none
run start 0 PLOCKTORN_STANDIN_DPI=144 PLOCKTORN_STANDIN_CLOSE=1 -- alpha "blåbär" "två ord" ""
has start "assets=Z:${cross//\//\\}\\data\\assets"
has start "icu=Z:${cross//\//\\}\\data\\icudtl.dat"
has start "app=Z:${cross//\//\\}\\data\\app.so"
# UTF-8 bytes: "alpha", "blåbär", "två ord", and an empty one.
has start "arg 0 616c706861"
has start "arg 1 626cc3a562c3a472"
has start "arg 2 7476c3a5206f7264"
has start "arg 3 -"
lacks start "arg 4"
expected_plugins="registrar ConnectivityPlugin
plugin PlkConnectivityPluginRegister registrar=ConnectivityPlugin
registrar FileSelectorPlugin
plugin PlkFileSelectorPluginRegister registrar=FileSelectorPlugin
registrar SecureStoragePlugin
plugin PlkSecureStoragePluginRegister registrar=SecureStoragePlugin
registrar GeolocationPlugin
plugin PlkGeolocationPluginRegister registrar=GeolocationPlugin
registrar SharePlugin
plugin PlkSharePluginRegister registrar=SharePlugin
registrar UrlLauncherPlugin
plugin PlkUrlLauncherPluginRegister registrar=UrlLauncherPlugin"
[ "$(grep -E '^(registrar|plugin) ' "$log")" = "$expected_plugins" ] || fail "start: plug-ins not registered in order"
# Hidden through the first frame; shown by the frame callback, not before.
has start "frame 1 child-of-host=1 host-visible=0"
has start "before-callback visible=0 rect=15,15,1920x1080"
has start "after-callback visible=1 rect=15,15,1920x1080"
has start "view-focused"
[ "$(grep -n -m1 'force-redraw' "$log" | cut -d: -f1)" -gt "$(grep -n -m1 'next-frame-callback-set' "$log" | cut -d: -f1)" ] \
    || fail "start: redraw forced before the frame callback was set"
# Closing the window destroys the engine and ends the program with 0 (checked by run).
has start "view-controller-destroy"
has start "exit host-windows=0"

# Origin and size follow the monitor's DPI, fractions dropped.
for case in "96 10,10,1280x720" "120 12,12,1600x900" "168 17,17,2240x1260"; do
    set -- $case
    run "dpi $1" 0 PLOCKTORN_STANDIN_DPI="$1" PLOCKTORN_STANDIN_CLOSE=1 --
    has "dpi $1" "after-callback visible=1 rect=$2"
done

# A font change reaches the engine; a DPI change takes the rectangle Windows suggests,
# and the view follows the client area.
run messages 0 PLOCKTORN_STANDIN_POKE=1 PLOCKTORN_STANDIN_CLOSE=1 --
[ "$(grep -E '^(offered-font-change|fonts-reloaded)' "$log")" = "offered-font-change
fonts-reloaded" ] || fail "messages: font change not offered to the engine, then reloaded"
has messages "after-dpi-change visible=1 rect=200,100,1600x900"
has messages "view-fills-client=1"

# The theme value switches the dark title bar; without one the title bar is left alone.
for case in "0 1" "1 0" "2 0"; do
    set -- $case
    theme "$1"
    run "theme $1" 0 PLOCKTORN_STANDIN_CLOSE=1 --
    [ "$(grep '^dwm ' "$log")" = "dwm attribute=20 value=$2" ] || fail "theme $1: dark title bar not set to $2"
done
theme none
run "no theme" 0 PLOCKTORN_STANDIN_CLOSE=1 --
lacks "no theme" "^dwm "
# Switching to light mode while the program runs.
theme 0
run "theme switch" 0 PLOCKTORN_STANDIN_SET_LIGHT=1 PLOCKTORN_STANDIN_CLOSE=1 --
[ "$(grep -E '^(dwm |colourisation)' "$log")" = "dwm attribute=20 value=1
colourisation-changed
dwm attribute=20 value=0" ] || fail "theme switch: title bar did not follow"
theme none

# No view: exit code 1, and no window was ever shown or left.
run "no view" 1 PLOCKTORN_STANDIN_FAIL_VIEW=1 --
grep -q "^view-controller [0-9]*x[0-9]*$" "$log" || fail "no view: no view controller asked for"
lacks "no view" "^frame"
lacks "no view" "callback"
lacks "no view" "^registrar"
has "no view" "engine-destroy"
has "no view" "exit host-windows=0"

# The version block, the icon and the manifest.
versions=$(cd "$cross" && wine versionread.exe plocktorn.exe | tr -d '\r')
[ "$versions" = "FileVersion=0.33.7+337
ProductVersion=0.33.7+337
FileDescription=plocktorn
InternalName=plocktorn
ProductName=plocktorn
OriginalFilename=plocktorn.exe
Fixed=0.33.7.337
Icon101=yes
Manifest=PerMonitorV2,asInvoker,Windows10" ] || { echo "$versions"; fail "version block, icon or manifest"; }

[ "$failures" -eq 0 ] && echo "All host checks passed" && exit 0
echo "$failures host checks failed"
exit 1
