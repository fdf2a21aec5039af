import QtQuick
import QtQuick.Controls

Item {
    id: root
    Rectangle {
        color: "#123456"
        width: missingName
        radius: 8
    }
    Column { spacing: 8; padding: 7 }
    Button {
        text: root.objectName
        ToolTip.text: root.objectName
    }
}
