import QtQuick
import QtQuick.Controls

// Base of the app's modal dialogs: centred, Escape closes, Enter accepts.
Dialog {
    id: dialog
    property var args: ({})
    // The dialog's answer when accepted.
    function values() { return ({}) }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(460, parent ? parent.width - 32 : 460)
}
