import QtQuick
import QtQuick.Controls
import Plocktornet

// The small square picture of a find in a list. A list delegate sets client and
// publicId; the picture is fetched while `active` and again only for another find or
// client.
Item {
    id: root
    property QtObject client
    property string publicId
    property real radius: Theme.radiusM
    property bool active: true

    implicitWidth: 58
    implicitHeight: 58
    Accessible.role: Accessible.Graphic
    Accessible.name: loader.accessibleName

    ImageLoader {
        id: loader
        kind: ImageLoader.FindThumbnail
        client: root.client
        publicId: root.publicId
        active: root.active
        view: root
        radius: root.radius
        viewWidth: root.width
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: loader.missing || loader.failed ? Theme.placeholderStrong : Theme.placeholder
        visible: picture.status !== Image.Ready
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: 20
        height: 20
        padding: 0
        running: loader.loading
        visible: running
    }
    Image {
        anchors.centerIn: parent
        width: Math.min(24, root.width / 2)
        height: width
        sourceSize: Qt.size(48, 48)
        source: loader.placeholderIcon
        visible: loader.missing || loader.failed
    }
    Image {
        id: picture
        anchors.fill: parent
        asynchronous: true
        source: loader.source
        sourceSize: Qt.size(Math.ceil(root.width * Screen.devicePixelRatio),
                            Math.ceil(root.height * Screen.devicePixelRatio))
        visible: loader.shown
    }
}
