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

    footer: DialogButtonBox {
        Button {
            text: "Kopiera"
            flat: true
            icon.source: "image://icon/copy?color=%23424242"
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: dialog.view.copy()
        }
        Button {
            text: "Klart"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
