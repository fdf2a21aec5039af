import QtQuick
import QtQuick.Controls
import Plocktornet

// Base of the app's modal dialogs: centred, Escape closes. Enter presses the focused
// button; in a text field it runs the dialog's main action (each field says which).
// A dialog without fields gives the focus to `initialFocus` (its main button) when it opens.
Dialog {
    id: dialog
    property var args: ({})
    property Item initialFocus: null
    // The dialog's answer when accepted.
    function values() { return ({}) }

    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(460, parent ? parent.width - 32 : 460)
    // Screen readers announce the dialog by its title (the popup's own item carries it).
    Binding {
        target: dialog.contentItem.parent ? dialog.contentItem.parent.Accessible : null
        property: "name"
        value: dialog.title
    }
    // The title often holds a find's title or a member's name: drawn as written.
    header: PlainLabel {
        text: dialog.title
        visible: dialog.title.length > 0
        elide: Text.ElideRight
        padding: Theme.spacing3xl
        bottomPadding: 0
        font.bold: true
        font.pixelSize: Theme.fontL
    }
    // Made for one question; gone once answered.
    onClosed: Qt.callLater(dialog.destroy)
    // The answer is handed back only once the dialog is gone: a controller that the
    // caller frees afterwards is never seen vanishing by the dialog's bindings.
    signal gone()
    Component.onDestruction: gone()
    // At once, not after the opening animation: an early Enter goes where the focus mark is.
    onVisibleChanged: if (visible && dialog.initialFocus) dialog.initialFocus.forceActiveFocus(Qt.TabFocusReason)
}
