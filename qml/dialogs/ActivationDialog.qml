import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppDialog {
    id: dialog
    readonly property ActivationForm form: args.controller
    title: "Aktivera nytt konto"
    width: Math.min(460, parent ? parent.width - 32 : 460)
    initialFocus: codeField

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacingL

        PlainLabel {
            Layout.fillWidth: true
            text: "Klistra in engångskoden som du fått av en Plocktornet-administratör och välj ditt eget lösenord."
            wrapMode: Text.Wrap
        }
        PlainLabel {
            text: "Aktiveringskod"
            font.pixelSize: Theme.fontXs
            color: codeField.activeFocus ? Material.accent : Material.hintTextColor
        }
        FieldWheel { view: codeScroller }
        ScrollView {
            id: codeScroller
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(codeField.implicitHeight, 64), 110)
            TextArea {
                id: codeField
                textFormat: TextEdit.PlainText
                Accessible.name: "Aktiveringskod"
                wrapMode: TextEdit.WrapAnywhere
                text: dialog.form.code
                onTextChanged: dialog.form.code = text
                // A text area takes Tab as a character; here it moves on like everywhere else.
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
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
                obscured: dialog.form.obscure
                text: dialog.form.password
                onEdited: (text) => dialog.form.password = text
                onAccepted: dialog.accept()
            }
            IconButton {
                Layout.alignment: Qt.AlignBottom
                iconName: dialog.form.obscure ? "eye" : "eye-off"
                tip: dialog.form.obscureTip
                onClicked: dialog.form.toggleObscure()
            }
        }
        LabeledField {
            id: repeatField
            Layout.fillWidth: true
            label: "Upprepa lösenord"
            password: true
            obscured: dialog.form.obscure
            text: dialog.form.repeat
            onEdited: (text) => dialog.form.repeat = text
            onAccepted: dialog.accept()
        }
    }

    footer: DialogButtons {
        DialogButton {
            text: "Avbryt"
            onClicked: dialog.reject()
        }
        DialogButton {
            text: "Aktivera"
            onClicked: dialog.accept()
        }
    }
}
