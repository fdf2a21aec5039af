import QtQuick
import QtQuick.Controls

Item {
    id: root
    Rectangle {
        color: "#123456"
        width: missingName
    }
    Button {
        text: root.objectName
        ToolTip.text: root.objectName
    }
}
