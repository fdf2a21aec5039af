import QtQuick
import Plocktornet
import QtQuick.Layouts

// One optional amount in kronor.
AppDialog {
    id: dialog
    title: args.title || ""
    function values() { return { text: priceField.text } }
    initialFocus: priceField.field

    RowLayout {
        width: parent ? parent.width : implicitWidth
        spacing: Theme.spacingM
        LabeledField {
            id: priceField
            Layout.fillWidth: true
            label: dialog.args.label || ""
            text: dialog.args.text || ""
            field.inputMethodHints: Qt.ImhFormattedNumbersOnly
            onAccepted: dialog.accept()
        }
        PlainLabel { text: dialog.args.suffix || ""; Layout.alignment: Qt.AlignBottom; bottomPadding: Theme.spacingL }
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
