import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A rounded card of the find detail page.
Pane {
    id: card
    property color tint: Theme.surface
    padding: Theme.spacingXl
    Material.elevation: 0
    background: Rectangle {
        radius: Theme.radiusL
        color: card.tint
        border.color: Theme.divider
    }
}
