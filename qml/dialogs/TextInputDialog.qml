import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

AppDialog {
    id: dialog
    title: args.title || ""
    function values() { return { text: field.text } }
    onOpened: field.forceActiveFocus()

    TextField {
        id: field
        width: parent ? parent.width : implicitWidth
        placeholderText: dialog.args.label || ""
        text: dialog.args.text || ""
        Accessible.name: placeholderText
        onAccepted: dialog.accept()
    }

    footer: DialogButtonBox {
        Button {
            text: "Avbryt"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            text: dialog.args.acceptLabel || "OK"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
