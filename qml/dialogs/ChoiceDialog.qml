import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

AppDialog {
    id: dialog
    title: args.title || ""
    property int chosen: -1
    acceptsOnEnter: false
    function values() { return { index: chosen } }

    Column {
        width: parent ? parent.width : 300
        Repeater {
            model: dialog.args.options ? dialog.args.options.length : 0
            delegate: ItemDelegate {
                required property int index
                width: parent ? parent.width : 300
                text: dialog.args.options[index]
                Accessible.name: text
                onClicked: {
                    dialog.chosen = index
                    dialog.accept()
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "Avbryt"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
