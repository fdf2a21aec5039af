import QtQuick
import Plocktornet

// No suggestion and no manual shipping: why, and the calculator page (the dialog stays).
AppDialog {
    id: dialog
    title: "Inget användbart fraktalternativ hittades"
    readonly property ShippingDialogForm form: args.controller
    width: Math.min(560, parent ? parent.width - 32 : 560)
    initialFocus: closeButton

    PlainLabel {
        width: parent ? parent.width : implicitWidth
        text: dialog.form ? dialog.form.message : ""
        wrapMode: Text.Wrap
    }

    footer: DialogButtons {
        DialogButton {
            text: "Öppna fraktkalkylatorn"
            onClicked: dialog.form.openCalculator()
        }
        DialogButton {
            id: closeButton
            text: "Stäng"
            onClicked: dialog.reject()
        }
    }
}
