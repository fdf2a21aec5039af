import QtQuick
import QtQuick.Controls

// Pulling a list or page down past its top and letting go reloads it, with the mouse as
// with a finger; a progress circle follows the pull. Place it beside the flickable.
BusyIndicator {
    id: pull
    required property Flickable flickable
    readonly property real threshold: 72
    readonly property real distance: Math.max(0, -pull.flickable.verticalOvershoot)
    signal refresh()

    z: 1
    anchors.horizontalCenter: parent.horizontalCenter
    y: Math.min(pull.distance, pull.threshold) - height
    width: 36
    height: 36
    padding: Theme.spacingXxs
    opacity: Math.min(1, pull.distance / pull.threshold)
    running: pull.distance > 4
    visible: running

    Connections {
        target: pull.flickable
        function onDragEnded() {
            if (pull.distance >= pull.threshold)
                pull.refresh()
        }
    }
}
