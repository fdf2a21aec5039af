#!/usr/bin/env bash
# Packs a Windows build into the update package the updater expects and prints the
# manifest the household server announces at /api/plocktorn/windows/latest.
#
#   scripts/release.sh FOLDER [--version V] [--url URL] [--program NAME] [--out DIR]
#
# FOLDER    the finished installation folder (the program and the app library beside it)
# --version the version text; it must equal the program's FileVersion. Default: the
#           PLOCKTORN_VERSION of ${PLOCKTORN_BUILD_DIR:-build}/CMakeCache.txt
# --url     where clients fetch the package: a full address or a path on the server
#           (default /downloads/{package name})
# --program the program file the package must hold (default plocktorn.exe)
# --out     where the package and manifest.json are written (default dist)
#
# The reference server serves the result: PLOCKTORN_UPDATE_DIR=DIR plocktorn-devserver ...
set -euo pipefail

usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 1 ] || usage
folder=$1; shift
version="" url="" program="plocktorn.exe" out="dist"
while [ $# -gt 0 ]; do
    case "$1" in
    --version) version=$2; shift 2 ;;
    --url) url=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) usage ;;
    esac
done
[ -d "$folder" ] || { echo "release: $folder är ingen mapp" >&2; exit 1; }
if [ -z "$version" ]; then
    cache="${PLOCKTORN_BUILD_DIR:-build}/CMakeCache.txt"
    [ -f "$cache" ] && version=$(sed -n 's/^PLOCKTORN_VERSION:STRING=//p' "$cache")
    [ -n "$version" ] || { echo "release: ange --version (ingen $cache)" >&2; exit 1; }
fi
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\+[0-9]+$ ]] || { echo "release: versionen ska se ut som 1.2.3+45: $version" >&2; exit 1; }
# The updater looks the program up without regard to case, at any depth.
found=$(find "$folder" -maxdepth 1 -type f -iname "$program" | head -n1)
[ -n "$found" ] || { echo "release: $folder saknar $program" >&2; exit 1; }

name="Plocktorn-${version//+/_}-windows.zip"
mkdir -p "$out"
out=$(cd "$out" && pwd)
package="$out/$name"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/Plocktorn"
cp -R "$folder"/. "$stage/Plocktorn/"
rm -f "$package"
# Windows unpacks with its own tar.exe (bsdtar), which reads what bsdtar or zip write.
if command -v bsdtar >/dev/null 2>&1; then
    bsdtar --format zip -cf "$package" -C "$stage" Plocktorn
elif command -v zip >/dev/null 2>&1; then
    (cd "$stage" && zip -qr "$package" Plocktorn)
else
    echo "release: bsdtar (libarchive-tools) eller zip behövs" >&2; exit 1
fi

if command -v sha256sum >/dev/null 2>&1; then
    digest=$(sha256sum "$package" | cut -d' ' -f1)
else
    digest=$(shasum -a 256 "$package" | cut -d' ' -f1)
fi
bytes=$(wc -c < "$package" | tr -d ' ')
size=$(awk -v b="$bytes" 'BEGIN { if (b >= 1048576) printf "%.1f MB", b / 1048576; else printf "%.0f kB", b / 1024 }' | tr . ,)
[ -n "$url" ] || url="/downloads/$name"
json_text() { printf '"%s"' "$(printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g')"; }
{
    printf '{\n'
    printf '  "version": %s,\n' "$(json_text "$version")"
    printf '  "download_url": %s,\n' "$(json_text "$url")"
    printf '  "sha256": "%s",\n' "$digest"
    printf '  "published_at": %s,\n' "$(json_text "$(date '+%Y-%m-%d %H:%M')")"
    printf '  "size_text": %s,\n' "$(json_text "$size")"
    printf '  "artifact_name": %s\n' "$(json_text "$name")"
    printf '}\n'
} > "$out/manifest.json"
cat "$out/manifest.json"
echo "release: $package ($size), manifest i $out/manifest.json" >&2
