import QtQuick
import Plocktornet

// A small rounded label (counts, verdicts).
PlainLabel {
    id: chip
    property color tint: Theme.accentSurface
    leftPadding: Theme.spacingMl
    rightPadding: Theme.spacingMl
    topPadding: 3
    bottomPadding: 3
    font.pixelSize: Theme.fontXs
    font.weight: Font.DemiBold
    background: Rectangle {
        radius: height / 2
        color: chip.tint
    }
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
