import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A rounded card of the find detail page.
Pane {
    id: card
    property color tint: "#ffffff"
    padding: 16
    Material.elevation: 0
    background: Rectangle {
        radius: 12
        color: card.tint
        border.color: "#e0e0e0"
    }
}
