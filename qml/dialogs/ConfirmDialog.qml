import QtQuick
import QtQuick.Controls
import Plocktornet
import QtQuick.Layouts

// A question with "accept" and "reject"; with `alternativeLabel` a third answer,
// given back as { choice: "alternative" }. `icon` shows an icon beside the title.
AppDialog {
    id: dialog
    title: args.title || ""
    property string choice: "accept"
    function values() { return { choice: dialog.choice } }

    RowLayout {
        width: parent ? parent.width : implicitWidth
        spacing: 16
        Icon {
            visible: (dialog.args.icon || "").length > 0
            name: dialog.args.icon || "lock"
            Layout.alignment: Qt.AlignTop
        }
        PlainLabel {
            Layout.fillWidth: true
            text: dialog.args.text || ""
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtonBox {
        Button {
            text: dialog.args.rejectLabel || "Avbryt"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            visible: (dialog.args.alternativeLabel || "").length > 0
            text: dialog.args.alternativeLabel || ""
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: {
                dialog.choice = "alternative"
                dialog.accept()
            }
        }
        Button {
            text: dialog.args.acceptLabel || "OK"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
