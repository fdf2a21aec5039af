#!/usr/bin/env bash
# Formats every C++ file of the tree (--check: only report what differs) with the
# clang-format the style is pinned to: other versions lay out some lines differently.
# Without it the check is skipped, saying so, and nothing is formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
pinned=14
formatter=""
found=""
for candidate in "clang-format-$pinned" clang-format; do
    command -v "$candidate" >/dev/null 2>&1 || continue
    # "Debian clang-format version 14.0.6", "Ubuntu clang-format version 18.1.3 (1ubuntu1)"
    version=$("$candidate" --version 2>/dev/null | sed -n 's/.*clang-format version \([0-9][0-9]*\)\..*/\1/p' | head -n1)
    if [ "$version" = "$pinned" ]; then
        formatter=$candidate
        break
    fi
    found="$candidate är version ${version:-okänd}"
done
if [ -z "$formatter" ]; then
    echo "clang-format $pinned saknas (${found:-ingen clang-format hittades}; Debian 12: apt-get install clang-format-$pinned)." >&2
    if [ "${1:-}" = "--check" ]; then
        echo "Formateringen kontrolleras inte." >&2
        exit 0
    fi
    echo "Ingenting formaterades." >&2
    exit 1
fi
if [ "${1:-}" = "--check" ]; then
    git ls-files '*.cpp' '*.h' | xargs -r "$formatter" --dry-run --Werror
else
    git ls-files '*.cpp' '*.h' | xargs -r "$formatter" -i
fi
