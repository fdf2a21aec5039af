#!/bin/sh
# Installs the PowerShell parser the script test uses into a cache folder of the build.
# Without npm it only says so; the test then skips.
set -eu
dir=$1
if ! command -v npm >/dev/null 2>&1; then
    echo "npm saknas: PowerShell-tolken installeras inte, skripttestet hoppas över"
    exit 0
fi
if [ -f "$dir/node_modules/tree-sitter-powershell/package.json" ] && [ -f "$dir/node_modules/tree-sitter/package.json" ]; then
    exit 0
fi
mkdir -p "$dir"
npm install --prefix "$dir" --no-audit --no-fund --no-save --loglevel=error \
    tree-sitter@0.25 tree-sitter-powershell@0.26.4
