import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property HomeScreen screen

    heading: page.screen.title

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
