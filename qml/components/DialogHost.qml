import QtQuick
import Plocktornet

// Opens the dialogs that controllers ask for and reports their answers back.
Item {
    id: host
    required property QmlDialogService service
    // Where dialogs open: the window's overlay.
    required property Item popupParent

    Connections {
        target: host.service
        function onRequested(requestId, dialog, args) {
            const service = host.service
            const component = Qt.createComponent(dialog + ".qml")
            if (component.status !== Component.Ready) {
                service.fail(requestId, component.errorString())
                return
            }
            const popup = component.createObject(host.popupParent, { args: args })
            if (!popup) {
                service.fail(requestId, component.errorString())
                return
            }
            let answered = false
            let accepted = false
            let values = ({})
            popup.accepted.connect(() => {
                if (answered) return
                answered = true
                accepted = true
                values = popup.values()
            })
            popup.rejected.connect(() => { answered = true })
            popup.closed.connect(() => { answered = true })
            popup.gone.connect(() => service.finish(requestId, accepted, values))
            popup.open()
        }
    }
}
