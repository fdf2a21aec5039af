import QtQuick
import Plocktornet

// A section heading of the find detail page.
PlainLabel {
    font.pixelSize: Theme.fontXl
    font.weight: Font.DemiBold
    wrapMode: Text.Wrap
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
