import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

AppDialog {
    id: dialog
    title: "Aktivera nytt konto"
    width: Math.min(460, parent ? parent.width - 32 : 460)
    property bool obscure: true
    function values() {
        return { code: codeField.text, password: passwordField.text, repeat: repeatField.text }
    }
    onOpened: codeField.forceActiveFocus()

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: "Klistra in engångskoden som du fått av en Plocktornet-administratör och välj ditt eget lösenord."
            wrapMode: Text.Wrap
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(codeField.implicitHeight, 64), 110)
            TextArea {
                id: codeField
                placeholderText: "Aktiveringskod"
                Accessible.name: placeholderText
                wrapMode: TextEdit.WrapAnywhere
                KeyNavigation.tab: passwordField
                Keys.onReturnPressed: (event) => {
                    if (event.modifiers & Qt.ControlModifier) dialog.accept()
                    else event.accepted = false
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: passwordField
                Layout.fillWidth: true
                placeholderText: "Nytt lösenord"
                Accessible.name: placeholderText
                echoMode: dialog.obscure ? TextInput.Password : TextInput.Normal
                passwordCharacter: "•"
                KeyNavigation.tab: repeatField
                onAccepted: dialog.accept()
            }
            IconButton {
                iconName: dialog.obscure ? "eye" : "eye-off"
                tip: dialog.obscure ? "Visa lösenord" : "Dölj lösenord"
                onClicked: dialog.obscure = !dialog.obscure
            }
        }
        TextField {
            id: repeatField
            Layout.fillWidth: true
            placeholderText: "Upprepa lösenord"
            Accessible.name: placeholderText
            echoMode: dialog.obscure ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            onAccepted: dialog.accept()
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "Avbryt"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            text: "Aktivera"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
