#!/usr/bin/env bash
# Packs a Windows build into the update package the updater expects and prints the
# manifest the household server announces at /api/plocktorn/windows/latest.
#
#   scripts/release.sh FOLDER [--version V] [--url URL] [--program NAME] [--out DIR] [--sign KEYFILE]
#   scripts/release.sh --new-key KEYFILE
#
# FOLDER    the finished installation folder (the program and the app library beside it)
# --version the version text; it must equal the program's FileVersion. Default: the
#           PLOCKTORN_VERSION of ${PLOCKTORN_BUILD_DIR:-build}/CMakeCache.txt
# --url     where clients fetch the package: a full address or a path on the server
#           (default /downloads/{package name})
# --program the program file the package must hold (default plocktorn.exe)
# --out     where the package and manifest.json are written (default dist)
# --sign    signs the manifest with the Ed25519 private key in KEYFILE (member
#           "signature") and prints the public key on standard error
# --new-key makes a key pair: the private key into KEYFILE, readable by you alone;
#           prints the public key, the value of the build setting PLOCKTORN_UPDATE_PUBLIC_KEY
#
# The reference server serves the result: PLOCKTORN_UPDATE_DIR=DIR plocktorn-devserver ...
set -euo pipefail

usage() { sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
need_openssl() { command -v openssl >/dev/null 2>&1 || { echo "release: openssl behövs för signaturer" >&2; exit 1; }; }
# The raw 32-byte public key of a private key file, in base64.
public_key() { openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 | tr -d '\n'; }
check_key() {
    [ -f "$1" ] || { echo "release: nyckelfilen $1 finns inte" >&2; exit 1; }
    openssl pkey -in "$1" -noout -text 2>/dev/null | head -n1 | grep -q '^ED25519 Private-Key' \
        || { echo "release: $1 är ingen oskyddad Ed25519-nyckel" >&2; exit 1; }
}

[ $# -ge 1 ] || usage
if [ "$1" = "--new-key" ]; then
    [ $# -eq 2 ] || usage
    need_openssl
    [ ! -e "$2" ] || { echo "release: $2 finns redan; en nyckel skrivs aldrig över" >&2; exit 1; }
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    public_key "$2"; echo
    echo "release: privat nyckel i $2; håll den borta från servern och ta en säkerhetskopia" >&2
    exit 0
fi
folder=$1; shift
version="" url="" program="plocktorn.exe" out="dist" key=""
while [ $# -gt 0 ]; do
    case "$1" in
    --version) version=$2; shift 2 ;;
    --url) url=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --sign) key=$2; shift 2 ;;
    *) usage ;;
    esac
done
if [ -n "$key" ]; then
    need_openssl
    check_key "$key"
fi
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
case "$url" in *[[:cntrl:]]*) echo "release: adressen får inte innehålla styrtecken" >&2; exit 1 ;; esac
json_text() { printf '"%s"' "$(printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g')"; }
signature=""
if [ -n "$key" ]; then
    # The signed text: version, address, digest and size, one a line, as the app rebuilds it.
    printf '%s\n%s\n%s\n%s\n' "$version" "$url" "$digest" "$bytes" > "$stage/signed.txt"
    signature=$(openssl pkeyutl -sign -inkey "$key" -rawin -in "$stage/signed.txt" | base64 | tr -d '\n')
fi
{
    printf '{\n'
    printf '  "version": %s,\n' "$(json_text "$version")"
    printf '  "download_url": %s,\n' "$(json_text "$url")"
    printf '  "sha256": "%s",\n' "$digest"
    printf '  "size": %s,\n' "$bytes"
    printf '  "published_at": %s,\n' "$(json_text "$(date '+%Y-%m-%d %H:%M')")"
    printf '  "size_text": %s,\n' "$(json_text "$size")"
    if [ -n "$signature" ]; then
        printf '  "artifact_name": %s,\n' "$(json_text "$name")"
        printf '  "signature": "%s"\n' "$signature"
    else
        printf '  "artifact_name": %s\n' "$(json_text "$name")"
    fi
    printf '}\n'
} > "$out/manifest.json"
cat "$out/manifest.json"
echo "release: $package ($size), manifest i $out/manifest.json" >&2
[ -z "$key" ] || echo "release: signerad; öppen nyckel (PLOCKTORN_UPDATE_PUBLIC_KEY): $(public_key "$key")" >&2
