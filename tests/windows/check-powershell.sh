#!/usr/bin/env bash
# Windows PowerShell 5.1 reads a script without a byte-order mark in the local code page:
# every PowerShell file of the project with a letter outside ASCII starts with UTF-8's mark.
# Argument: the source folder.
set -uo pipefail
cd "${1:?source folder}"
bad=0
while IFS= read -r -d '' file; do
    if LC_ALL=C grep -q '[^[:print:][:space:]]' "$file" && [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" != efbbbf ]; then
        echo "FAIL: $file has letters outside ASCII and no byte-order mark"
        bad=1
    fi
done < <(find . -path ./build -prune -o -path './build-*' -prune -o -type f -name '*.ps1' -print0)
[ "$bad" -eq 0 ] && echo "PowerShell files: all marked where they need it"
exit "$bad"
