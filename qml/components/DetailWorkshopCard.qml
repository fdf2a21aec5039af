import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// The hand-off to the Skruvbo workshop app.
DetailCard {
    id: card
    required property FindDetailScreen screen
    RowLayout {
        width: parent.width
        spacing: Theme.spacingL
        Icon { name: "tool"; size: 24; Layout.alignment: Qt.AlignTop }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingXs
            DetailHeading { text: "Fortsätt i Skruvbo" }
            DetailText {
                Layout.fillWidth: true
                text: "Skicka fyndet med bilder, analyser och komponentförslag till Skruvbos inkorg."
                secondary: true
            }
        }
        Button {
            text: "Skicka till Skruvbo"
            enabled: !card.screen.sendingToWorkshop
            icon.source: Theme.iconUrl("send", Theme.icon)
            Accessible.name: text
            onClicked: card.screen.sendToWorkshop()
            BusyIndicator {
                anchors.centerIn: parent
                implicitWidth: 24
                implicitHeight: 24
                padding: 0
                running: card.screen.sendingToWorkshop
                visible: running
            }
        }
    }
}
