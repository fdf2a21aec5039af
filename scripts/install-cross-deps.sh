#!/usr/bin/env bash
# Installs the Windows cross tools of the host program's test on Debian 12 / Ubuntu:
# mingw-w64 to build it and a 64-bit Wine to run it. Kept apart from install-deps.sh
# because Wine is large; cheap when both are already there.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/install-deps.sh g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64
