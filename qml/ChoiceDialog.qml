import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

AppDialog {
    id: dialog
    title: args.title || ""
    property int chosen: -1
    function values() { return { index: chosen } }

    ListView {
        width: parent ? parent.width : 300
        implicitHeight: Math.min(contentHeight, 360)
        clip: true
        model: dialog.args.options || []
        delegate: ItemDelegate {
            required property string modelData
            required property int index
            width: ListView.view.width
            text: modelData
            Accessible.name: text
            onClicked: {
                dialog.chosen = index
                dialog.accept()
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
