import QtQuick
import QtQuick.Controls
import Plocktornet

// One page of the gallery: the picture fitted whole, zoomed by pinch, wheel or double
// tap and dragged while zoomed. Reports its zoom to the gallery.
Item {
    id: root
    required property GalleryScreen gallery
    required property int itemIndex
    readonly property alias zoom: zoom

    clip: true
    Accessible.role: Accessible.Graphic
    Accessible.name: loader.accessibleName

    GalleryZoom {
        id: zoom
        viewSize: Qt.size(root.width, root.height)
        onZoomReported: (zoomed) => root.gallery.reportZoom(root.itemIndex, zoomed)
    }
    ImageLoader {
        id: loader
        kind: ImageLoader.GalleryImage
        gallery: root.gallery.items
        galleryIndex: root.itemIndex
        cover: false
    }

    Item {
        width: root.width
        height: root.height
        transform: [
            Scale { xScale: zoom.scale; yScale: zoom.scale },
            Translate { x: zoom.offsetX; y: zoom.offsetY }
        ]
        Image {
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            mipmap: true
            source: loader.source
        }
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: loader.loading
        visible: running
    }
    Image {
        anchors.centerIn: parent
        width: 48
        height: 48
        sourceSize: Qt.size(96, 96)
        source: loader.placeholderIcon
        visible: loader.failed
    }

    PinchHandler {
        id: pinch
        target: null
        property real last: 1
        onActiveChanged: {
            if (active)
                last = 1
            else
                zoom.finish()
        }
        onActiveScaleChanged: {
            zoom.zoomBy(activeScale / last, centroid.position)
            last = activeScale
        }
    }
    WheelHandler {
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: (event) => {
            zoom.wheel(event.angleDelta.y, Qt.point(event.x, event.y))
            zoom.finish()
        }
    }
    // Drags move a zoomed picture; unzoomed, the pager takes the swipe.
    DragHandler {
        target: null
        enabled: zoom.zoomed
        // The translation already applied; each step pans by what is new.
        property vector2d last
        onActiveChanged: {
            if (active)
                last = Qt.vector2d(0, 0)
            else
                zoom.finish()
        }
        onTranslationChanged: {
            zoom.panBy(Qt.point(translation.x - last.x, translation.y - last.y))
            last = translation
        }
    }
    TapHandler {
        onPressedChanged: if (pressed) zoom.tapDown(point.pressPosition)
        onDoubleTapped: zoom.doubleTap()
    }
}
