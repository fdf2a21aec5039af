import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppDialog {
    id: dialog
    readonly property BudgetLimitForm form: args.controller
    title: "Ändra AI-budget"
    // Only a limit in range closes the dialog; anything else is said and leaves it open.
    function proceed() {
        if (dialog.form.submit())
            dialog.accept()
    }
    initialFocus: limitField.field

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacingL
        PlainLabel {
            Layout.fillWidth: true
            text: "Månadsgräns i kronor. Plocktornet stoppar nya AI-anrop vid 95 % av gränsen som säkerhetsmarginal."
            wrapMode: Text.Wrap
        }
        LabeledField {
            id: limitField
            Layout.fillWidth: true
            label: "Månadsgräns (kr)"
            text: dialog.form.text
            field.inputMethodHints: Qt.ImhFormattedNumbersOnly
            onEdited: (text) => dialog.form.text = text
            onAccepted: dialog.proceed()
        }
        PlainLabel {
            Layout.fillWidth: true
            text: "Via appen kan gränsen sättas till 5–1 000 kr. Högre gränser kräver lokal Driftnav."
            font.pixelSize: Theme.fontXs
            color: Material.hintTextColor
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtons {
        DialogButton {
            text: "Avbryt"
            onClicked: dialog.reject()
        }
        DialogButton {
            text: "Fortsätt"
            onClicked: dialog.proceed()
        }
    }
}
