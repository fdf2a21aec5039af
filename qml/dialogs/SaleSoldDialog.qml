import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// "Markera som såld": the sale price and the costs of the sale. "Spara" closes the
// dialog only when every field reads; otherwise a short message names the field.
AppDialog {
    id: dialog
    title: "Markera som såld"
    readonly property SaleSoldForm form: args.controller
    initialFocus: priceField.field
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    function save() {
        if (dialog.form.submit())
            dialog.accept()
    }

    ScrollView {
        id: scroll
        width: parent ? parent.width : implicitWidth
        implicitHeight: Math.min(fields.implicitHeight, dialog.parent ? dialog.parent.height - 220 : 400)
        contentWidth: availableWidth
        ColumnLayout {
            id: fields
            width: scroll.availableWidth
            spacing: Theme.spacingMl
            SaleAmountField {
                id: priceField
                Layout.fillWidth: true
                label: "Försäljningspris"
                text: dialog.form ? dialog.form.salePrice : ""
                onEdited: (text) => dialog.form.salePrice = text
                onAccepted: dialog.save()
            }
            SaleAmountField {
                Layout.fillWidth: true
                label: "Tradera/plattformsavgift (frivilligt)"
                text: dialog.form ? dialog.form.platformFee : ""
                onEdited: (text) => dialog.form.platformFee = text
                onAccepted: dialog.save()
            }
            SaleAmountField {
                Layout.fillWidth: true
                label: "Egen fraktkostnad (frivilligt)"
                text: dialog.form ? dialog.form.shippingCost : ""
                onEdited: (text) => dialog.form.shippingCost = text
                onAccepted: dialog.save()
            }
            SaleAmountField {
                Layout.fillWidth: true
                label: "Övriga kostnader (frivilligt)"
                text: dialog.form ? dialog.form.otherCosts : ""
                onEdited: (text) => dialog.form.otherCosts = text
                onAccepted: dialog.save()
            }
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
