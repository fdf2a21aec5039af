pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Plocktornet
import QtQuick.Controls.Material
import QtQuick.Layouts

// The shops near where the photo was taken; choosing one answers.
AppDialog {
    id: dialog
    title: args.title || ""
    width: Math.min(520, parent ? parent.width - 32 : 520)
    property int chosen: -1
    function values() { return { index: chosen } }
    initialFocus: places.count > 0 ? places.itemAt(0) : null

    Column {
        width: parent ? parent.width : 480
        Repeater {
            id: places
            model: dialog.args.rows || []
            ItemDelegate {
                id: place
                required property var modelData
                required property int index
                width: parent ? parent.width : 480
                focusPolicy: Qt.StrongFocus
                Accessible.name: modelData.title
                Accessible.description: modelData.subtitle
                onClicked: {
                    dialog.chosen = index
                    dialog.accept()
                }
                contentItem: RowLayout {
                    spacing: Theme.spacingL
                    Icon { name: "shop"; size: 22 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingXxs
                        PlainLabel { text: place.modelData.title; Layout.fillWidth: true; elide: Text.ElideRight; font.pixelSize: Theme.fontL }
                        PlainLabel {
                            visible: text.length > 0
                            text: place.modelData.subtitle
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            color: Material.hintTextColor
                        }
                    }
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
