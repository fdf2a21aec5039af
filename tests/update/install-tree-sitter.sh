#!/bin/sh
# Makes DIR/node_modules hold the PowerShell parser the script test uses, at pinned
# versions. It is installed once into a cache outside the build tree (keyed by the
# versions and node's major version) and reused by later runs and other build trees;
# PLOCKTORN_TREE_SITTER_CACHE names another cache folder.
# Without npm it only says so; the test then skips.
set -eu
dir=$1
tree_sitter=0.25.1
powershell=0.26.4
if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
    echo "npm saknas: PowerShell-tolken installeras inte, skripttestet hoppas över"
    exit 0
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
cache_root=${PLOCKTORN_TREE_SITTER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/plocktornet}
cache=$cache_root/tree-sitter-$tree_sitter-powershell-$powershell-node$node_major

# The version a package in node_modules under $1 has, empty when it is missing.
installed() {
    node -p "try { require('$1/node_modules/$2/package.json').version } catch (e) { '' }"
}

if [ "$(installed "$cache" tree-sitter)" != "$tree_sitter" ] \
    || [ "$(installed "$cache" tree-sitter-powershell)" != "$powershell" ]; then
    # Into a fresh folder first, moved in place whole: a killed or parallel install
    # never leaves a half-filled cache behind.
    mkdir -p "$cache_root"
    work=$(mktemp -d "$cache_root/.install.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    npm install --prefix "$work" --no-audit --no-fund --no-save --loglevel=error \
        "tree-sitter@$tree_sitter" "tree-sitter-powershell@$powershell"
    rm -rf "$cache"
    mv -T "$work" "$cache" 2>/dev/null || true # a parallel run may have won
fi

mkdir -p "$dir"
if [ "$(readlink "$dir/node_modules" 2>/dev/null || true)" != "$cache/node_modules" ]; then
    rm -rf "$dir/node_modules"
    ln -s "$cache/node_modules" "$dir/node_modules"
fi
