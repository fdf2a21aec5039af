import QtQuick

// An icon of the app's set (qml/icons), drawn once per name, colour and size and
// shared by every instance through the image cache.
Item {
    id: icon
    property string name: ""
    property color color: Theme.icon
    property real size: 24
    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.fill: parent
        sourceSize: Qt.size(Math.max(1, Math.ceil(icon.width)), Math.max(1, Math.ceil(icon.height)))
        fillMode: Image.PreserveAspectFit
        source: icon.name.length > 0 ? "image://icon/" + icon.name + "?color=" + encodeURIComponent(icon.color) : ""
    }
}
