import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// "Plats och ekonomi": place, address, what happened to the object and the prices.
AppDialog {
    id: dialog
    title: "Plats och ekonomi"
    readonly property FindDataForm form: args.controller
    initialFocus: placeField.field
    // A price that is no number keeps the dialog open with a short message.
    function save() {
        if (dialog.form.submit())
            dialog.accept()
    }

    ColumnLayout {
        width: parent ? parent.width : implicitWidth
        spacing: Theme.spacingMl
        LabeledField {
            id: placeField
            Layout.fillWidth: true
            label: "Inköpsplats / butik"
            text: dialog.form ? dialog.form.placeName : ""
            onEdited: (text) => dialog.form.placeName = text
            onAccepted: dialog.save()
        }
        LabeledField {
            Layout.fillWidth: true
            label: "Adress (frivilligt)"
            text: dialog.form ? dialog.form.placeAddress : ""
            onEdited: (text) => dialog.form.placeAddress = text
            onAccepted: dialog.save()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            PlainLabel { text: "Vad hände med objektet?"; font.pixelSize: Theme.fontXs; color: Material.hintTextColor }
            AppComboBox {
                Layout.fillWidth: true
                model: dialog.form ? dialog.form.stateOptions : []
                currentIndex: dialog.form ? dialog.form.stateIndex : 0
                Accessible.name: "Vad hände med objektet?"
                onActivated: (index) => dialog.form.stateIndex = index
            }
        }
        RowLayout {
            Layout.fillWidth: true
            LabeledField {
                Layout.fillWidth: true
                label: "Inköpspris"
                text: dialog.form ? dialog.form.purchasePrice : ""
                field.inputMethodHints: Qt.ImhFormattedNumbersOnly
                onEdited: (text) => dialog.form.purchasePrice = text
                onAccepted: dialog.save()
            }
            PlainLabel { text: "kr"; Layout.alignment: Qt.AlignBottom; bottomPadding: Theme.spacingL }
        }
        RowLayout {
            Layout.fillWidth: true
            LabeledField {
                Layout.fillWidth: true
                label: "Försäljningspris"
                text: dialog.form ? dialog.form.salePrice : ""
                field.inputMethodHints: Qt.ImhFormattedNumbersOnly
                onEdited: (text) => dialog.form.salePrice = text
                onAccepted: dialog.save()
            }
            PlainLabel { text: "kr"; Layout.alignment: Qt.AlignBottom; bottomPadding: Theme.spacingL }
        }
    }

    footer: DialogButtons {
        DialogButton {
            text: "Avbryt"
            onClicked: dialog.reject()
        }
        DialogButton {
            text: "Spara"
            onClicked: dialog.save()
        }
    }
}
