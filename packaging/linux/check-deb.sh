#!/bin/sh
# Checks a built Debian package: its control data names Debian 12 packages, it holds
# the program, its library, desktop entry, icons and metadata, and lintian finds no error.
#   packaging/linux/check-deb.sh PACKAGE.deb
set -eu
deb=$1
id=se.plocktornet.Plocktornet
fail() { echo "check-deb: $*" >&2; exit 1; }

info=$(dpkg-deb --info "$deb")
echo "$info"
echo "$info" | grep -q '^ Package: plocktornet$' || fail "wrong package name"
depends=$(dpkg-deb --field "$deb" Depends)
for name in libqt6core6 libqt6quick6 libqt6quickcontrols2-6 libqt6keychain1 libqcoro6core0 \
    qml6-module-qtquick-controls qml6-module-qtquick-layouts qt6-qpa-plugins; do
    echo "$depends" | grep -q "\(^\|, \)$name\( \|,\|$\)" || fail "Depends lacks $name: $depends"
done

contents=$(dpkg-deb --contents "$deb")
for path in usr/bin/plocktorn usr/lib/plocktornet/plocktorn usr/lib/plocktornet/data/app.so \
    usr/lib/plocktornet/libplocktorn_engine.so usr/lib/plocktornet/libplocktorn_share.so \
    usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/icons/hicolor/48x48/apps/$id.png \
    usr/share/icons/hicolor/256x256/apps/$id.png usr/share/doc/plocktornet/copyright; do
    echo "$contents" | grep -q " \./$path\( -> .*\)\{0,1\}\$" || fail "$path is missing"
done

lintian --fail-on error --tag-display-limit 0 "$deb"
echo "check-deb: $deb is sound"
