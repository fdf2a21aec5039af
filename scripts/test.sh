#!/usr/bin/env bash
# Builds everything and runs every test (in a private D-Bus session with its own
# keyring, so the secure-store tests use the real Secret Service).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/format.sh --check || { echo "Formatering avviker: kör scripts/format.sh" >&2; exit 1; }
build_dir=${PLOCKTORN_BUILD_DIR:-build}
scripts/configure.sh >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
# No test may reach the built-in server address: ctest points it at a .invalid name.
scripts/with-keyring.sh ctest --test-dir "$build_dir" --output-on-failure -j2 "$@"
