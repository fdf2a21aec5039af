import QtQuick
import QtQuick.Controls
import Plocktornet

// One image tile of a find, from the image's own thumbnail. With `tappable` it is a
// button: a click, Space or Enter emits tapped().
AbstractButton {
    id: root
    property QtObject client
    property string publicId
    property int imageId: -1
    property bool tappable: false
    property bool active: true
    readonly property real radius: 10

    implicitWidth: 190
    implicitHeight: 150
    padding: 0
    enabled: tappable
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: tappable
    Accessible.role: tappable ? Accessible.Button : Accessible.Graphic
    Accessible.name: loader.accessibleName
    signal tapped()
    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()

    ImageLoader {
        id: loader
        kind: ImageLoader.ImageThumbnail
        followChanges: false
        active: root.active
        view: root
        client: root.client
        publicId: root.publicId
        imageId: root.imageId
        radius: root.radius
        viewWidth: root.width
    }

    background: Rectangle {
        radius: root.radius
        color: loader.failed ? Theme.placeholderStrong : Theme.placeholder
    }
    contentItem: Item {
        BusyIndicator {
            anchors.centerIn: parent
            width: 24
            height: 24
            padding: 0
            running: loader.loading
            visible: running
        }
        Image {
            anchors.centerIn: parent
            width: 28
            height: 28
            sourceSize: Qt.size(56, 56)
            source: loader.placeholderIcon
            visible: loader.failed
        }
        Image {
            anchors.fill: parent
            asynchronous: true
            source: loader.source
            sourceSize: Qt.size(Math.ceil(root.width * Screen.devicePixelRatio),
                                Math.ceil(root.height * Screen.devicePixelRatio))
            visible: loader.shown
        }
        // The tap highlight, rounded like the tile.
        Rectangle {
            anchors.fill: parent
            radius: root.radius
            color: Theme.viewer
            opacity: root.pressed ? 0.18 : root.hovered ? 0.06 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: root.radius
            color: "transparent"
            border.width: 2
            border.color: root.palette.highlight
            visible: root.visualFocus
        }
    }
}
