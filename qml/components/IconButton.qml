import QtQuick
import QtQuick.Controls

// A round tool button with a drawn icon; its tooltip is its accessible name.
ToolButton {
    id: button
    property string iconName: ""
    property string tip: ""
    property color iconColor: "#424242"
    Accessible.name: tip
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 600
    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        Icon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: button.iconName
            color: button.enabled ? button.iconColor : "#9e9e9e"
        }
    }
}
