pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

AppDialog {
    id: dialog
    title: args.title || ""
    property int chosen: -1
    function values() { return { index: chosen } }
    initialFocus: options.count > 0 ? options.itemAt(0) : null

    Column {
        width: parent ? parent.width : 300
        Repeater {
            id: options
            model: dialog.args.options ? dialog.args.options.length : 0
            delegate: ItemDelegate {
                required property int index
                width: parent ? parent.width : 300
                focusPolicy: Qt.StrongFocus
                text: dialog.args.options[index]
                Accessible.name: text
                onClicked: {
                    dialog.chosen = index
                    dialog.accept()
                }
            }
        }
    }

    footer: DialogButtons {
        DialogButton {
            text: "Avbryt"
            onClicked: dialog.reject()
        }
    }
}
