import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A rounded card of the find detail page.
Pane {
    id: card
    property color tint: Theme.surface
    padding: 16
    Material.elevation: 0
    background: Rectangle {
        radius: 12
        color: card.tint
        border.color: Theme.divider
    }
}
