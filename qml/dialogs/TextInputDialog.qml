import QtQuick
import QtQuick.Controls

AppDialog {
    id: dialog
    title: args.title || ""
    function values() { return { text: field.text } }
    initialFocus: field

    TextField {
        id: field
        width: parent ? parent.width : implicitWidth
        placeholderText: dialog.args.label || ""
        text: dialog.args.text || ""
        Accessible.name: placeholderText
        onAccepted: dialog.accept()
    }

    footer: DialogButtons {
        DialogButton {
            text: "Avbryt"
            onClicked: dialog.reject()
        }
        DialogButton {
            text: dialog.args.acceptLabel || "OK"
            onClicked: dialog.accept()
        }
    }
}
