import QtQuick
import QtQuick.Layouts
import Plocktornet

// The AI run card: which model ran, what it cost and when.
DetailCard {
    id: card
    property aiRunInfo info
    tint: Theme.aiRunSurface
    ColumnLayout {
        width: parent.width
        spacing: Theme.spacingXs
        RowLayout {
            spacing: Theme.spacingM
            Icon { name: "sparkle"; size: 20; color: Theme.aiRun }
            DetailText {
                Layout.fillWidth: true
                text: card.info.heading
                font.weight: Font.DemiBold
            }
        }
        Repeater {
            model: card.info.lines
            DetailText {
                required property string modelData
                Layout.fillWidth: true
                text: modelData
                secondary: true
                font.pixelSize: Theme.fontS
            }
        }
    }
}
