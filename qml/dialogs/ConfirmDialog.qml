import QtQuick
import Plocktornet
import QtQuick.Layouts

// A question with "accept" and "reject"; with `alternativeLabel` a third answer,
// given back as { choice: "alternative" }. `icon` shows an icon beside the title.
// `focusOnReject` opens it on the reject button (a question that deletes).
AppDialog {
    id: dialog
    title: args.title || ""
    property string choice: "accept"
    function values() { return { choice: dialog.choice } }

    RowLayout {
        width: parent ? parent.width : implicitWidth
        spacing: Theme.spacingXl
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

    initialFocus: dialog.args.focusOnReject ? rejectButton : acceptButton

    footer: DialogButtons {
        DialogButton {
            id: rejectButton
            text: dialog.args.rejectLabel || "Avbryt"
            onClicked: dialog.reject()
        }
        DialogButton {
            visible: (dialog.args.alternativeLabel || "").length > 0
            text: dialog.args.alternativeLabel || ""
            onClicked: {
                dialog.choice = "alternative"
                dialog.accept()
            }
        }
        DialogButton {
            id: acceptButton
            text: dialog.args.acceptLabel || "OK"
            onClicked: dialog.accept()
        }
    }
}
