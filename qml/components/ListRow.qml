import QtQuick
import QtQuick.Controls
import Plocktornet
import QtQuick.Controls.Material
import QtQuick.Layouts

// One row of a list: an optional leading item (thumbnail, icon), a title, up to two
// detail lines and an optional trailing item. The title is the row's accessible name.
ItemDelegate {
    id: row
    property string title: ""
    property string subtitle: ""
    property string detail: ""
    property int titleLines: 1
    property alias leading: leadingSlot.data
    property alias trailing: trailingSlot.data

    width: ListView.view ? ListView.view.width : implicitWidth
    Accessible.name: title
    Accessible.description: [subtitle, detail].filter(t => t.length > 0).join(", ")

    contentItem: RowLayout {
        spacing: 12
        Item {
            id: leadingSlot
            visible: children.length > 0
            Layout.preferredWidth: childrenRect.width
            Layout.preferredHeight: childrenRect.height
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            PlainLabel {
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: 16
                wrapMode: Text.Wrap
                maximumLineCount: row.titleLines
                elide: Text.ElideRight
            }
            PlainLabel {
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.subtitle
                color: Material.hintTextColor
                elide: Text.ElideRight
            }
            PlainLabel {
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.detail
                color: Material.hintTextColor
                elide: Text.ElideRight
            }
        }
        Item {
            id: trailingSlot
            visible: children.length > 0
            Layout.preferredWidth: childrenRect.width
            Layout.preferredHeight: childrenRect.height
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
