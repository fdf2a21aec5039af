#!/usr/bin/env bash
# Formats every C++ file of the tree (--check: only report what differs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--check" ]; then
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
else
    git ls-files '*.cpp' '*.h' | xargs clang-format -i
fi
