import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppDialog {
    id: dialog
    readonly property NewMemberForm form: args.controller
    title: "Ny användare"
    initialFocus: usernameField.field

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacingL
        LabeledField {
            id: usernameField
            Layout.fillWidth: true
            label: "Användarnamn"
            text: dialog.form.username
            onEdited: (text) => dialog.form.username = text
            onAccepted: dialog.accept()
        }
        LabeledField {
            Layout.fillWidth: true
            label: "Visningsnamn"
            text: dialog.form.displayName
            onEdited: (text) => dialog.form.displayName = text
            onAccepted: dialog.accept()
        }
        CheckBox {
            text: "Enkelt läge"
            checked: dialog.form.simpleMode
            Accessible.name: text
            onToggled: dialog.form.simpleMode = checked
        }
        CheckBox {
            text: "Elektronikmodul"
            checked: dialog.form.electronics
            Accessible.name: text
            onToggled: dialog.form.electronics = checked
        }
        PlainLabel {
            Layout.fillWidth: true
            text: "Appen kan bara skapa vanliga medlemskonton. Adminroller hanteras i Driftnaven."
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
            text: "Skapa"
            onClicked: dialog.accept()
        }
    }
}
