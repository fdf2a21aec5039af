#!/usr/bin/env bash
# Installs the Windows cross tools of the Windows tests on Debian 12 / Ubuntu: mingw-w64
# to build, a 64-bit Wine to run, and what the test of the whole program uses to type,
# look and read (xdotool, ImageMagick, sqlite3; rsvg-convert for an SDK without Qt SVG).
# Kept apart from install-deps.sh because Wine is large; cheap when all are there.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/install-deps.sh g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 \
    xdotool imagemagick sqlite3 librsvg2-bin
