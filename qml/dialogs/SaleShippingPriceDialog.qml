import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// "Fraktpris behöver kontrolleras": the user types the price the calculator page gave;
// a price that is not above 0 keeps the dialog open with a short message.
AppDialog {
    id: dialog
    title: "Fraktpris behöver kontrolleras"
    readonly property ShippingPriceForm form: args.controller
    width: Math.min(620, parent ? parent.width - 32 : 620)
    initialFocus: priceField.field
    function usePrice() {
        if (dialog.form.submit())
            dialog.accept()
    }

    ScrollView {
        id: scroll
        width: parent ? parent.width : implicitWidth
        implicitHeight: Math.min(content.implicitHeight, dialog.parent ? dialog.parent.height - 200 : 400)
        contentWidth: availableWidth
        ColumnLayout {
            id: content
            width: scroll.availableWidth
            spacing: Theme.spacingL
            PlainLabel {
                Layout.fillWidth: true
                text: dialog.form ? dialog.form.message : ""
                wrapMode: Text.Wrap
            }
            PlainLabel {
                Layout.fillWidth: true
                visible: text.length > 0
                text: dialog.form ? dialog.form.classLine : ""
                wrapMode: Text.Wrap
                font.bold: true
            }
            PlainLabel {
                Layout.fillWidth: true
                visible: text.length > 0
                text: dialog.form ? dialog.form.providersLine : ""
                wrapMode: Text.Wrap
            }
            Button {
                text: "Öppna Traderas fraktkalkylator"
                icon.source: Theme.iconUrl("link", Theme.icon)
                Accessible.name: text
                onClicked: dialog.form.openCalculator()
            }
            SaleAmountField {
                id: priceField
                Layout.fillWidth: true
                label: "Fraktpris från kalkylatorn"
                text: dialog.form ? dialog.form.price : ""
                onEdited: (text) => dialog.form.price = text
                onAccepted: dialog.usePrice()
            }
            PlainLabel {
                Layout.fillWidth: true
                text: dialog.form ? dialog.form.note : ""
                wrapMode: Text.Wrap
                color: Material.hintTextColor
            }
        }
    }

    footer: DialogButtons {
        DialogButton {
            text: "Avbryt"
            onClicked: dialog.reject()
        }
        DialogButton {
            text: "Använd priset"
            onClicked: dialog.usePrice()
        }
    }
}
