#!/usr/bin/env bash
# Builds, for 64-bit Windows, everything the Windows program links, from Debian's own
# source packages with Debian's mingw-w64: Qt (base, declarative, SVG when its source can
# be had), QCoro, QtKeychain (Credential Manager), simdjson, libcurl (Schannel) and
# OpenSSL's libcrypto. Prints the SDK folder on standard output.
#
#   scripts/windows-sdk.sh [--cached]
#
# --cached  only prints a finished SDK's folder; exits 1 when there is none yet
#
# The SDK lives outside the clone, in
#   ${PLOCKTORN_WINDOWS_SDK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/plocktornet/windows-sdk}/KEY
# where KEY follows the package versions, the compiler and this script with its
# toolchain file: a finished SDK is reused as it is. It is built in KEY.partial (a stopped
# build goes on where it stopped) and renamed when complete. PLOCKTORN_WINDOWS_SDK_JOBS
# sets the parallel jobs (default: all cores). Needs network access to Debian's archive
# only when it builds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$here/cmake/windows-mingw.cmake"
root="${PLOCKTORN_WINDOWS_SDK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/plocktornet/windows-sdk}"
jobs="${PLOCKTORN_WINDOWS_SDK_JOBS:-$(nproc)}"

# Build tools, all Debian's: the cross compiler, Qt's host tools of the same version.
tools=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev cmake ninja-build make perl dpkg-dev
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-shadertools-dev
    qt6-svg-dev qcoro-qt6-dev qtkeychain-qt6-dev libsimdjson-dev libcurl4-openssl-dev libssl-dev)

# The source package behind each installed library: its version names the SDK, and Qt's
# must equal the host tools' version.
declare -A binary_of=(
    [qt6-base]=qt6-base-dev [qt6-declarative]=qt6-declarative-dev [qt6-svg]=qt6-svg-dev
    [qcoro]=qcoro-qt6-dev [qtkeychain]=qtkeychain-qt6-dev [simdjson]=libsimdjson-dev
    [curl]=libcurl4-openssl-dev [openssl]=libssl-dev)
sources=(qt6-base qt6-declarative qt6-svg qcoro qtkeychain simdjson curl openssl)
source_version() { dpkg-query -W -f '${source:Version}' "${binary_of[$1]}" 2>/dev/null; }

key_text() {
    for s in "${sources[@]}"; do echo "$s $(source_version "$s")"; done
    dpkg-query -W -f '${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev 2>/dev/null
    sha256sum "$0" "$toolchain" | cut -d' ' -f1
}
key() { key_text | sha256sum | cut -c1-16; }

sdk="$root/$(key)"
if [ -f "$sdk/sdk.txt" ]; then
    echo "$sdk"
    exit 0
fi
[ "${1:-}" != "--cached" ] || exit 1
bash "$here/scripts/install-deps.sh" "${tools[@]}" >&2
sdk="$root/$(key)"

prefix="$sdk.partial"
work="$prefix/.work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources" "$work/src"
started=$(date +%s)
log() { echo "windows-sdk: $*" >&2; }

# Debian's source archive, derived from the machine's own Debian entries, in an apt
# setup of our own so the machine's is left as it is.
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/sources"
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User=root)
{
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb/ && /(^|\n)URIs:[^\n]*debian(-security)?\/?(\n|$)/' "$f"
    done | sed 's/^Types:.*/Types: deb-src/'
} > "$work/apt/sources/debian.sources"
if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]].*debian(-security)?/?[[:space:]]' /etc/apt/sources.list \
        | sed 's/^deb[[:space:]]/deb-src /' > "$work/apt/sources/debian.list" || true
fi
[ -s "$work/apt/sources/debian.sources" ] || [ -s "$work/apt/sources/debian.list" ] \
    || { log "ingen Debian-källa i /etc/apt att hämta källpaket från"; exit 1; }
[ -f "$work/apt/updated" ] || { apt-get "${apt_options[@]}" -qq update >&2 && touch "$work/apt/updated"; }

# Unpacks source package $1 (Debian's patches applied) into $work/src/$1; the exact
# version of the installed library when the archive still has it, else its newest.
fetch() {
    local name=$1 version dsc
    [ -d "$work/src/$name" ] && return 0
    version=$(source_version "$name")
    mkdir -p "$work/dl/$name"
    if ! (cd "$work/dl/$name" && apt-get "${apt_options[@]}" -qq source --download-only "$name=$version" >&2); then
        [ "${name#qt6-}" = "$name" ] || return 1
        log "$name $version finns inte längre i arkivet; tar det nyaste"
        (cd "$work/dl/$name" && apt-get "${apt_options[@]}" -qq source --download-only "$name" >&2) || return 1
    fi
    dsc=$(ls "$work/dl/$name"/*.dsc | head -n1)
    rm -rf "$work/src/$name.tmp"
    dpkg-source -q --no-check -x "$dsc" "$work/src/$name.tmp" >&2
    mv "$work/src/$name.tmp" "$work/src/$name"
    echo "$name $(sed -n 's/^Version: //p' "$dsc")" >> "$work/versions.txt"
}

cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPLOCKTORN_WINDOWS_SDK="$prefix" -DBUILD_TESTING=OFF)
# Modules built on top of the new Qt go through its own toolchain file.
qt_cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" -DPLOCKTORN_WINDOWS_SDK="$prefix"
    -DQT_HOST_PATH=/usr -DBUILD_TESTING=OFF)

# Builds source package $1 with CMake, the rest of the arguments its settings; once.
cmake_build() {
    local name=$1; shift
    [ -f "$work/done-$name" ] && return 0
    local t0; t0=$(date +%s)
    fetch "$name"
    log "bygger $name"
    rm -rf "$work/build-$name"
    cmake -S "$work/src/$name" -B "$work/build-$name" "$@" > "$work/build-$name.log" 2>&1 \
        && cmake --build "$work/build-$name" -j"$jobs" >> "$work/build-$name.log" 2>&1 \
        && cmake --install "$work/build-$name" >> "$work/build-$name.log" 2>&1 \
        || { tail -n 40 "$work/build-$name.log" >&2; log "$name misslyckades; hela loggen: $work/build-$name.log"; exit 1; }
    rm -rf "$work/build-$name"
    log "$name klar på $(( $(date +%s) - t0 )) s"
    touch "$work/done-$name"
}

# Qt without SQL (Debian's source lacks the bundled SQLite), tablet events (no wintab.h)
# and DirectWrite 3 (its font database is not exported in a mingw build); TLS through
# Windows' own Schannel.
cmake_build qt6-base "${cross[@]}" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_tabletevent=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DFEATURE_dbus=OFF
cmake_build qt6-declarative "${qt_cross[@]}" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
# Debian's archive has at times lost the SVG module's source; the app then draws its
# icons from PNG files made at build time.
if [ -f "$work/done-qt6-svg" ] || fetch qt6-svg; then
    cmake_build qt6-svg "${qt_cross[@]}" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
else
    log "qt6-svg: källpaketet går inte att hämta; SDK:t blir utan Qt SVG"
fi
cmake_build qcoro "${qt_cross[@]}" -DUSE_QT_VERSION=6 -DQCORO_BUILD_EXAMPLES=OFF \
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTQUICK=OFF
cmake_build qtkeychain "${qt_cross[@]}" -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF \
    -DBUILD_TEST_APPLICATION=OFF -DUSE_CREDENTIAL_STORE=ON
cmake_build simdjson "${cross[@]}" -DSIMDJSON_JUST_LIBRARY=ON -DSIMDJSON_DEVELOPER_MODE=OFF -DBUILD_SHARED_LIBS=OFF
cmake_build curl "${cross[@]}" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DCURL_USE_SCHANNEL=ON \
    -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none

# OpenSSL builds with its own Configure; only libcrypto is used.
if [ ! -f "$work/done-openssl" ]; then
    t0=$(date +%s)
    fetch openssl
    log "bygger openssl"
    (
        cd "$work/src/openssl" \
            && ./Configure mingw64 --prefix="$prefix" --libdir=lib no-tests shared \
                CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib \
                RC=x86_64-w64-mingw32-windres \
            && make -j"$jobs" build_libs \
            && make install_dev install_runtime_libs
    ) > "$work/build-openssl.log" 2>&1 \
        || { tail -n 40 "$work/build-openssl.log" >&2; log "openssl misslyckades; hela loggen: $work/build-openssl.log"; exit 1; }
    log "openssl klar på $(( $(date +%s) - t0 )) s"
    touch "$work/done-openssl"
fi

{
    echo "Plocktornet Windows SDK, byggt $(date -u '+%Y-%m-%d %H:%M') UTC på $(( $(date +%s) - started )) s"
    cat "$work/versions.txt"
    key_text
} > "$prefix/sdk.txt"
rm -rf "$work"
mv "$prefix" "$sdk"
log "klar: $sdk"
echo "$sdk"
