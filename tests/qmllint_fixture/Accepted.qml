import QtQuick
import QtQuick.Controls

Item {
    id: root
    width: otherMissingName
    Button { text: "Spara"; ToolTip.text: "Sparar" }
    Button {
        id: shown
        text: root.objectName
        contentItem: Label { text: shown.text; textFormat: Text.PlainText }
    }
}
