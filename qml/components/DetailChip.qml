import QtQuick
import Plocktornet

// A small rounded label (counts, verdicts).
PlainLabel {
    id: chip
    property color tint: Theme.accentSurface
    leftPadding: 10
    rightPadding: 10
    topPadding: 3
    bottomPadding: 3
    font.pixelSize: 12
    font.weight: Font.DemiBold
    background: Rectangle {
        radius: height / 2
        color: chip.tint
    }
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
