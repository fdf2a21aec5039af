import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A raised card holding a column of content.
Pane {
    id: card
    default property alias content: column.data
    property alias columnSpacing: column.spacing
    Material.elevation: 2
    Material.background: Theme.surface
    padding: Theme.spacingXl
    Layout.fillWidth: true

    ColumnLayout {
        id: column
        width: card.availableWidth
        spacing: Theme.spacingM
    }
}
