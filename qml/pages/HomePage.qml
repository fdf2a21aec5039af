import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

Page {
    id: page
    required property HomeScreen screen

    header: ToolBar {
        Material.background: Material.primary
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: page.screen.title
            font.pixelSize: 20
            color: "white"
        }
    }

    RowLayout {
        anchors.centerIn: parent
        spacing: 12
        Icon { name: "person" }
        Label {
            text: page.screen.signedInText
            font.pixelSize: 18
        }
    }
}
