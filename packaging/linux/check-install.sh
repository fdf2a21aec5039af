#!/bin/sh
# Installs the build into a temporary prefix and checks it as a desktop program:
# the validators accept the desktop entry and the AppStream metadata, every icon
# size is there at its size, and the installed program starts and draws.
#   packaging/linux/check-install.sh BUILD_DIR
set -eu
build=$1
id=se.plocktornet.Plocktornet
work=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"

# A PNG's width and height stand at bytes 16 to 23 of its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
for size in 16 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
    [ -f "$icon" ] || { echo "missing $icon" >&2; exit 1; }
    [ "$(png_size "$icon")" = "${size}x$size" ] || { echo "$icon is $(png_size "$icon")" >&2; exit 1; }
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ]
grep -q "<release version=\"$(sed -n 's/^PLOCKTORN_VERSION:STRING=//p' "$build/CMakeCache.txt")\"" \
    "$prefix/share/metainfo/$id.metainfo.xml"

# The program finds its engine inside the prefix, not in the build tree, and its app
# library in the data folder beside its real path.
[ -f "$prefix/lib/plocktornet/data/app.so" ] || { echo "missing data/app.so" >&2; exit 1; }
ldd "$prefix/lib/plocktornet/plocktorn" | grep -q "=> $prefix/lib/plocktornet/libplocktorn_engine.so" \
    || { ldd "$prefix/lib/plocktornet/plocktorn" >&2; exit 1; }
mkdir -p "$work/home"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    QT_QPA_PLATFORM=offscreen PLOCKTORN_REPORT_FIRST_FRAME=1 \
    "$prefix/bin/plocktorn" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 300); do
    grep -q FIRST_FRAME "$work/out" && exit 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
echo "the installed program drew no first frame" >&2
cat "$work/err" >&2
exit 1
