import QtQuick
import QtQuick.Controls
import Plocktornet

// Opens the dialogs that controllers ask for and reports their answers back.
Item {
    id: host
    required property QmlDialogService service

    Connections {
        target: host.service
        function onRequested(requestId, dialog, args) {
            const component = Qt.createComponent(dialog + ".qml")
            if (component.status !== Component.Ready) {
                console.error("Dialog " + dialog + ": " + component.errorString())
                host.service.finish(requestId, false, {})
                return
            }
            const popup = component.createObject(Overlay.overlay, { args: args })
            let answered = false
            popup.accepted.connect(() => {
                if (answered) return
                answered = true
                host.service.finish(requestId, true, popup.values())
            })
            popup.rejected.connect(() => {
                if (answered) return
                answered = true
                host.service.finish(requestId, false, {})
            })
            popup.closed.connect(() => {
                if (!answered) {
                    answered = true
                    host.service.finish(requestId, false, {})
                }
                popup.destroy()
            })
            popup.open()
        }
    }
}
