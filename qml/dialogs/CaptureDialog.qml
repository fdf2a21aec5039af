import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppDialog {
    id: dialog
    readonly property CaptureForm form: args.controller
    title: "Lägg till fynd"
    initialFocus: kindBox

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacingL

        PlainLabel {
            Layout.fillWidth: true
            text: dialog.form.photosText
            wrapMode: Text.Wrap
        }
        PlainLabel { text: "Typ"; font.pixelSize: Theme.fontXs; color: Material.hintTextColor }
        AppComboBox {
            id: kindBox
            Layout.fillWidth: true
            Accessible.name: "Typ"
            model: dialog.form.kindOptions
            currentIndex: dialog.form.kindIndex
            onActivated: (index) => dialog.form.kindIndex = index
        }
        PlainLabel { text: "Köpläge"; font.pixelSize: Theme.fontXs; color: Material.hintTextColor }
        AppComboBox {
            Layout.fillWidth: true
            Accessible.name: "Köpläge"
            model: dialog.form.purchaseOptions
            currentIndex: dialog.form.purchaseIndex
            onActivated: (index) => dialog.form.purchaseIndex = index
        }
        LabeledField {
            Layout.fillWidth: true
            label: "Begärt pris (kr, valfritt)"
            text: dialog.form.askingPrice
            onEdited: (text) => dialog.form.askingPrice = text
            onAccepted: if (dialog.form.canAccept) dialog.accept()
        }
        PlainLabel {
            Layout.fillWidth: true
            visible: text.length > 0
            text: dialog.form.priceError
            color: Theme.error
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtons {
        DialogButton {
            text: "Avbryt"
            onClicked: dialog.reject()
        }
        DialogButton {
            text: "Lägg till"
            enabled: dialog.form.canAccept
            onClicked: dialog.accept()
        }
    }
}
