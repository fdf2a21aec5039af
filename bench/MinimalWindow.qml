import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    width: 1280
    height: 720
    visible: true
    title: "Minimal"
    Material.theme: Material.Light
    Column {
        anchors.centerIn: parent
        spacing: 12
        Label { text: "Minimal"; font.pixelSize: 30 }
        TextField { width: 320; placeholderText: "Text" }
        Button { text: "OK"; highlighted: true }
    }
}
