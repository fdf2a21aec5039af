import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Plocktornet

// The short message at the bottom of the window.
Popup {
    id: bar
    required property QmlMessageService service
    property string text: ""

    parent: Overlay.overlay
    x: (parent.width - width) / 2
    y: parent.height - height - 24
    width: Math.min(parent.width - 32, Math.max(label.implicitWidth + 32, 320))
    closePolicy: Popup.NoAutoClose
    modal: false
    focus: false
    padding: Theme.spacingLx
    background: Rectangle {
        radius: Theme.radiusXs
        color: Theme.snackbar
    }
    // The popup's own item is announced as a window of its own: it carries a name too.
    Binding {
        target: bar.contentItem.parent ? bar.contentItem.parent.Accessible : null
        property: "name"
        value: "Meddelande"
    }

    // An alert for screen readers, read out when shown (a plain item: texts and controls
    // take back their own role when a screen reader starts).
    Item {
        id: alert
        width: parent.width
        implicitHeight: label.implicitHeight
        Accessible.role: Accessible.AlertMessage
        Accessible.name: bar.text
        PlainLabel {
            id: label
            width: parent.width
            text: bar.text
            color: Theme.onDark
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }

    Timer {
        id: hideTimer
        interval: bar.service.durationMs
        onTriggered: bar.close()
    }

    Connections {
        target: bar.service
        function onShown(text) {
            bar.text = text
            bar.open()
            hideTimer.restart()
            Accessibility.alert(alert)
        }
    }
}
