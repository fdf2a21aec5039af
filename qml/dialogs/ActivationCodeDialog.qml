import QtQuick
import QtQuick.Controls.Material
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
        font.pixelSize: Theme.fontMl
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    initialFocus: doneButton

    footer: DialogButtons {
        DialogButton {
            text: "Kopiera"
            icon.source: Theme.iconUrl("copy", Theme.icon)
            onClicked: dialog.view.copy()
        }
        DialogButton {
            id: doneButton
            text: "Klart"
            onClicked: dialog.accept()
        }
    }
}
