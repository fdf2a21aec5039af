#!/usr/bin/env bash
# Configures the build folder that scripts/run.sh and scripts/test.sh share, with the
# same settings for both, so that either one after the other rebuilds nothing.
# Warnings fail the build (PLOCKTORN_WERROR=OFF for a compiler that warns where GCC does not).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B "${PLOCKTORN_BUILD_DIR:-build}" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
    -DPLOCKTORN_WERROR="${PLOCKTORN_WERROR:-ON}"
