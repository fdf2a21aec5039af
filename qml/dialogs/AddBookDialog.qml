import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppDialog {
    id: dialog
    readonly property BookForm form: args.controller
    title: "Lägg till bok"
    initialFocus: titleField.field

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacingL
        LabeledField {
            id: titleField
            Layout.fillWidth: true
            label: "Titel *"
            text: dialog.form.bookTitle
            onEdited: (text) => dialog.form.bookTitle = text
            onAccepted: dialog.accept()
        }
        LabeledField {
            Layout.fillWidth: true
            label: "Författare"
            text: dialog.form.author
            onEdited: (text) => dialog.form.author = text
            onAccepted: dialog.accept()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            PlainLabel {
                text: "Lista"
                font.pixelSize: Theme.fontXs
                color: listBox.activeFocus ? Material.accent : Material.hintTextColor
            }
            AppComboBox {
                id: listBox
                Layout.fillWidth: true
                model: dialog.form.listOptions
                currentIndex: dialog.form.listIndex
                Accessible.name: "Lista"
                onActivated: (i) => dialog.form.listIndex = i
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
            onClicked: dialog.accept()
        }
    }
}
