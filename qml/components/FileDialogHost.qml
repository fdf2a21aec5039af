import QtQuick
import QtQuick.Controls
import Plocktornet

// Opens the file dialogs that controllers ask for (photos to add, where to save a
// file), one at a time, and reports the chosen files back. One dialog serves every
// request; it is loaded when first asked for, so a missing dialogs module fails that
// request with its reason, not the whole window.
Item {
    id: host
    required property QmlFileDialogs service
    property var dialog: null
    property int requestId: 0

    // Qt's own dialog (where the system has none) leaves its popups unnamed for screen
    // readers: they carry the request's title.
    function nameDialogs(title) {
        const overlay = host.Overlay.overlay
        if (!overlay)
            return
        for (let i = 0; i < overlay.children.length; ++i) {
            const item = overlay.children[i]
            if (item.visible && item.Accessible.name === "")
                item.Accessible.name = title
        }
    }

    function answer(files) {
        const id = host.requestId
        host.requestId = 0
        host.service.finish(id, files)
    }

    Connections {
        target: host.service
        function onRequested(requestId, request) {
            if (!host.dialog) {
                const component = Qt.createComponent("FilePickerDialog.qml")
                host.dialog = component.status === Component.Ready ? component.createObject(host) : null
                if (!host.dialog) {
                    host.service.fail(requestId, component.errorString())
                    return
                }
                host.dialog.accepted.connect(() => host.answer(host.dialog.selectedFiles))
                host.dialog.rejected.connect(() => host.answer([]))
            }
            host.requestId = requestId
            host.dialog.show(request)
            Qt.callLater(host.nameDialogs, request.title)
        }
    }
}
