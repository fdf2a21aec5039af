import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

AppDialog {
    id: dialog
    title: args.title || ""

    Label {
        width: parent ? parent.width : implicitWidth
        text: dialog.args.text || ""
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            text: dialog.args.rejectLabel || "Avbryt"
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
