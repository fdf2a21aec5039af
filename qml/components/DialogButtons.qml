import QtQuick
import QtQuick.Layouts

// A dialog's buttons at its right edge, in the order they are declared on every
// platform (the platform's own order would move the main action).
Item {
    id: bar
    default property alias buttons: row.data
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 16

    RowLayout {
        id: row
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingM
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingM
    }
}
