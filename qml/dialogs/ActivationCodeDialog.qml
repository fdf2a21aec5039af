import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppDialog {
    id: dialog
    readonly property ActivationCodeView view: args.controller
    title: dialog.view.heading

    TextEdit {
        id: content
        width: parent ? parent.width : implicitWidth
        text: dialog.view.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        wrapMode: TextEdit.Wrap
        color: Material.foreground
        font.pixelSize: 15
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    initialFocus: doneButton

    footer: DialogButtons {
        DialogButton {
            text: "Kopiera"
            icon.source: "image://icon/copy?color=%23424242"
            onClicked: dialog.view.copy()
        }
        DialogButton {
            id: doneButton
            text: "Klart"
            onClicked: dialog.accept()
        }
    }
}
