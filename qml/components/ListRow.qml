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
    // Told to screen readers after the lines, not drawn (what an icon of the row means).
    property string spokenNote: ""
    property int titleLines: 1
    property alias leading: leadingSlot.data
    property alias trailing: trailingSlot.data

    width: ListView.view ? ListView.view.width : implicitWidth
    Accessible.name: title
    Accessible.description: [subtitle, detail, spokenNote].filter(t => t.length > 0).join(", ")

    contentItem: RowLayout {
        spacing: Theme.spacingL
        Item {
            id: leadingSlot
            visible: children.length > 0
            Layout.preferredWidth: childrenRect.width
            Layout.preferredHeight: childrenRect.height
            Layout.alignment: Qt.AlignVCenter
        }
        RowTexts {
            Layout.fillWidth: true
            title: row.title
            subtitle: row.subtitle
            detail: row.detail
            titleLines: row.titleLines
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
