#!/usr/bin/env bash
# scripts/run.sh and scripts/test.sh in a copy of the tree with stand-ins for the tools
# they call: both configure the one build folder alike, the format check uses the pinned
# clang-format or says it skips, and run.sh tells a crash from an ordinary end and keeps
# the demo's files in .demo/. Argument: the scripts folder.
set -uo pipefail

scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A tree of its own: the scripts, one C++ file, stand-ins for the package check, the
# keyring and the built programs.
root=$work/tree
mkdir -p "$root/scripts" "$root/build/src" "$root/build/devserver"
cp "$scripts"/*.sh "$root/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$root/scripts/install-deps.sh"
printf '#!/bin/sh\nexec "$@"\n' >"$root/scripts/with-keyring.sh"
echo 'int main() { return 0; }' >"$root/a.cpp"
git -C "$root" init -q && git -C "$root" add a.cpp
cat >"$root/build/devserver/plocktorn-devserver" <<'SH'
#!/bin/sh
echo "LISTENING http://127.0.0.1:8790"
exec sleep 60
SH
printf '#!/bin/sh\necho "Demoprofilen finns redan."\n' >"$root/build/devserver/plocktorn-demo-profile"
# The app ends the way FAKE_APP_END says, after noting where its cache goes.
cat >"$root/build/src/plocktorn" <<'SH'
#!/bin/bash
echo "$XDG_CACHE_HOME" >"$FAKE_LOG/app-cache"
ulimit -c 0
case "$FAKE_APP_END" in
exit*) exit "${FAKE_APP_END#exit}" ;;
*) kill -s "$FAKE_APP_END" $$ ;;
esac
SH

# Tools: CMake and CTest note their arguments; clang-format answers as the version in
# its name (no number: FAKE_DEFAULT_VERSION) and fails --dry-run when told to.
tools=$work/tools
mkdir -p "$tools"
cat >"$tools/cmake" <<'SH'
#!/bin/sh
case "$1" in
--build) echo "build $*" >>"$FAKE_LOG/cmake" ;;
*) echo "configure $*" >>"$FAKE_LOG/cmake" ;;
esac
SH
printf '#!/bin/sh\necho "ctest $*" >>"$FAKE_LOG/ctest"\n' >"$tools/ctest"
cat >"$work/clang-format" <<'SH'
#!/bin/sh
name=$(basename "$0")
version=${name#clang-format-}
[ "$version" = "$name" ] && version=$FAKE_DEFAULT_VERSION
if [ "$1" = "--version" ]; then
    echo "Debian clang-format version $version.0.6"
    exit 0
fi
echo "$name $*" >>"$FAKE_LOG/clang-format"
[ -z "${FAKE_FORMAT_DIFFERS:-}" ]
SH
chmod +x "$root"/scripts/*.sh "$root"/build/src/plocktorn "$root"/build/devserver/* "$tools"/* "$work/clang-format"
# Only these tools: no clang-format of the machine may answer.
for tool in bash sh env dirname basename git xargs sed head cat mkdir rm grep nproc seq sleep kill dbus-send; do
    path=$(command -v "$tool") && ln -sf "$path" "$tools/$tool"
done

export FAKE_LOG=$work/log
# Runs a script of the copy with these clang-format stand-ins: its output in $out.
run() {
    local formatters=$1
    shift
    rm -rf "$FAKE_LOG" "$work/bin" && mkdir -p "$FAKE_LOG" "$work/bin"
    for name in $formatters; do ln -s "$work/clang-format" "$work/bin/$name"; done
    out=$(cd "$root" && env -u DBUS_SESSION_BUS_ADDRESS -u PLOCKTORN_BUILD_DIR -u CMAKE_BUILD_TYPE \
        -u PLOCKTORN_WERROR -u WAYLAND_DISPLAY PATH="$work/bin:$tools" "$@" 2>&1)
    code=$?
}

# test.sh after run.sh: one folder, configured alike (a setting that differs rebuilds everything).
run "clang-format-14" DISPLAY=:99 FAKE_APP_END=exit0 scripts/run.sh
[ "$code" -eq 0 ] || fail "run.sh ended with $code: $out"
demo_configure=$(grep '^configure' "$FAKE_LOG/cmake")
run "clang-format-14" scripts/test.sh -R x
[ "$code" -eq 0 ] || fail "test.sh ended with $code: $out"
test_configure=$(grep '^configure' "$FAKE_LOG/cmake")
[ -n "$demo_configure" ] && [ "$demo_configure" = "$test_configure" ] \
    || fail "run.sh configures \"$demo_configure\", test.sh \"$test_configure\""
grep -q "^build --build build " "$FAKE_LOG/cmake" || fail "test.sh builds elsewhere: $(cat "$FAKE_LOG/cmake")"
grep -q -- "--test-dir build .*-R x" "$FAKE_LOG/ctest" || fail "test.sh runs no tests: $(cat "$FAKE_LOG/ctest")"

# The format check: the pinned version wherever it is, never another one.
for formatters in "clang-format-14 clang-format" "clang-format"; do
    FAKE_DEFAULT_VERSION=14 run "$formatters" scripts/format.sh --check
    [ "$code" -eq 0 ] && grep -q -- "--dry-run --Werror a.cpp" "$FAKE_LOG/clang-format" \
        || fail "format check with $formatters: $code, $out"
done
FAKE_FORMAT_DIFFERS=1 run "clang-format-14" scripts/format.sh --check
[ "$code" -ne 0 ] || fail "format check passes a difference"
run "clang-format-14" scripts/format.sh
grep -q "^clang-format-14 -i a.cpp$" "$FAKE_LOG/clang-format" || fail "format.sh formats with the wrong tool"
# Another version (Debian's 16) or none: the check says so and is skipped, the tests run.
for formatters in "clang-format clang-format-16" ""; do
    FAKE_DEFAULT_VERSION=16 run "$formatters" scripts/test.sh
    [ "$code" -eq 0 ] || fail "test.sh without clang-format 14 (${formatters:-none}) ended with $code: $out"
    [ ! -e "$FAKE_LOG/clang-format" ] || fail "another clang-format checked: $(cat "$FAKE_LOG/clang-format")"
    grep -q "clang-format 14 saknas" <<<"$out" || fail "the skipped check is not reported: $out"
    [ -e "$FAKE_LOG/ctest" ] || fail "no tests after the skipped check"
    FAKE_DEFAULT_VERSION=16 run "$formatters" scripts/format.sh
    [ "$code" -ne 0 ] && [ ! -e "$FAKE_LOG/clang-format" ] || fail "format.sh formatted with ${formatters:-none}"
done

# How the app ended, as run.sh tells it.
for case in "TERM 0 Appen avslutades (SIGTERM)." "INT 0 Appen avslutades (SIGINT)." \
    "SEGV 139 Appen kraschade (SIGSEGV)." "ABRT 134 Appen kraschade (SIGABRT)." "exit3 3 "; do
    read -r end expected text <<<"$case"
    run "clang-format-14" DISPLAY=:99 FAKE_APP_END="$end" scripts/run.sh
    [ "$code" -eq "$expected" ] || fail "app ending with $end: run.sh ended with $code"
    if [ -n "$text" ]; then
        grep -qF "$text" <<<"$out" || fail "app ending with $end: $out"
    else
        ! grep -q "Appen" <<<"$out" || fail "app ending with $end: $out"
    fi
    grep -q kraschade <<<"$out" && [ "$expected" -eq 0 ] && fail "an ordinary end reported as a crash: $out"
done
[ "$(cat "$FAKE_LOG/app-cache")" = "$root/.demo/profile/cache" ] \
    || fail "the demo's cache is outside .demo/: $(cat "$FAKE_LOG/app-cache")"

[ "$failures" -eq 0 ] && echo "All script checks passed" && exit 0
echo "$failures script checks failed"
exit 1
