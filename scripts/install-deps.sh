#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 / Ubuntu.
# Cheap when everything is already there: only missing packages are fetched.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-svg-dev qt6-qpa-plugins qcoro-qt6-dev qtkeychain-qt6-dev libqt6sql6-sqlite
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qttest
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  libgl1-mesa-dri fonts-dejavu-core
  xvfb xauth x11-utils xdotool dbus dbus-x11 gnome-keyring libsecret-tools
  libarchive-tools libssl-dev openssl libsimdjson-dev libcurl4-openssl-dev
  desktop-file-utils appstream lintian
)
# The update tests parse the written PowerShell with tree-sitter from npm. A Node.js
# from elsewhere (it brings its own npm) is kept.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
# Other scripts name their own packages instead.
[ $# -gt 0 ] && packages=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installerar: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
