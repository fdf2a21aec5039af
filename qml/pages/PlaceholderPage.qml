import QtQuick
import QtQuick.Controls.Material
import Plocktornet

AppPage {
    id: page
    required property PlaceholderScreen screen

    heading: page.screen.title

    PlainLabel {
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 48)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: page.screen.text
        color: Material.hintTextColor
        font.pixelSize: Theme.fontL
    }
}
