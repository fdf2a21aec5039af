import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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
        Label {
            text: "Aktiveringskod"
            font.pixelSize: 12
            color: codeField.activeFocus ? Material.accent : Material.hintTextColor
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(codeField.implicitHeight, 64), 110)
            TextArea {
                id: codeField
                Accessible.name: "Aktiveringskod"
                wrapMode: TextEdit.WrapAnywhere
                // A text area takes Tab as a character; here it moves between fields.
                Keys.onTabPressed: passwordField.field.forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: repeatField.field.forceActiveFocus(Qt.BacktabFocusReason)
                Keys.onReturnPressed: (event) => {
                    if (event.modifiers & Qt.ControlModifier) dialog.accept()
                    else event.accepted = false
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            LabeledField {
                id: passwordField
                Layout.fillWidth: true
                label: "Nytt lösenord"
                password: true
                obscured: dialog.obscure
                field.KeyNavigation.tab: repeatField.field
                field.KeyNavigation.backtab: codeField
                onAccepted: dialog.accept()
            }
            IconButton {
                Layout.alignment: Qt.AlignBottom
                iconName: dialog.obscure ? "eye" : "eye-off"
                tip: dialog.obscure ? "Visa lösenord" : "Dölj lösenord"
                onClicked: dialog.obscure = !dialog.obscure
            }
        }
        LabeledField {
            id: repeatField
            Layout.fillWidth: true
            label: "Upprepa lösenord"
            password: true
            obscured: dialog.obscure
            field.KeyNavigation.tab: codeField
            field.KeyNavigation.backtab: passwordField.field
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
