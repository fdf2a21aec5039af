import QtQuick
import QtQuick.Controls

Item {
    id: root
    width: otherMissingName
    // An odd size the theme has no role for stays.
    Column { spacing: 7; padding: 0 }
    Button { text: "Spara"; ToolTip.text: "Sparar" }
    Button {
        id: shown
        text: root.objectName
        contentItem: Label { text: shown.text; textFormat: Text.PlainText }
    }
}
