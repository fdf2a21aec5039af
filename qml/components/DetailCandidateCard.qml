import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// One scouting candidate: what the overview saw and the user's decision.
DetailCard {
    id: card
    required property FindDetailScreen screen
    required property var candidateId
    required property string number
    required property string title
    required property string verdict
    required property string location
    required property string summary
    required property string estimate
    required property string confidence
    required property bool closeupNeeded
    required property string closeups
    required property bool canReanalyze
    required property bool investigateOn
    required property string investigateLabel
    required property string investigateTarget
    required property bool leftOn
    required property string leftLabel
    required property string leftTarget
    required property string promoteLabel
    required property bool promoteEnabled
    required property string statusLine

    ColumnLayout {
        width: parent.width
        spacing: Theme.spacingS
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMl
            Rectangle {
                implicitWidth: 32
                implicitHeight: 32
                radius: Theme.radiusXl
                color: Theme.candidate
                PlainLabel {
                    anchors.centerIn: parent
                    text: card.number
                    color: Theme.onDark
                    font.weight: Font.DemiBold
                    Accessible.ignored: true
                }
            }
            DetailText {
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: Theme.fontL
                font.weight: Font.DemiBold
            }
            DetailChip { text: card.verdict }
        }
        DetailText { Layout.fillWidth: true; text: card.location; secondary: true }
        DetailText { Layout.fillWidth: true; text: card.summary }
        DetailText { Layout.fillWidth: true; text: card.estimate }
        DetailText { Layout.fillWidth: true; text: card.confidence; secondary: true }
        DetailText {
            Layout.fillWidth: true
            text: card.closeupNeeded ? "Närbild rekommenderas." : ""
            font.weight: Font.DemiBold
        }
        DetailText { Layout.fillWidth: true; text: card.closeups; secondary: true }
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spacingS
            Button {
                text: "Ta närbild"
                icon.source: Theme.iconUrl("add-photo", Theme.icon)
                Accessible.name: text
                onClicked: card.screen.candidateCloseup(card.candidateId)
            }
            Button {
                visible: card.canReanalyze
                text: "Analysera igen"
                Accessible.name: text
                onClicked: card.screen.analyzeCandidate(card.candidateId)
            }
            TextButton {
                text: card.investigateLabel
                highlighted: card.investigateOn
                Accessible.name: text
                onClicked: card.screen.candidateDecision(card.candidateId, card.investigateTarget)
            }
            TextButton {
                text: card.leftLabel
                highlighted: card.leftOn
                Accessible.name: text
                onClicked: card.screen.candidateDecision(card.candidateId, card.leftTarget)
            }
            TextButton {
                text: card.promoteLabel
                enabled: card.promoteEnabled
                icon.source: Theme.iconUrl("house", Theme.icon)
                Accessible.name: text
                onClicked: card.screen.candidateBought(card.candidateId)
            }
        }
        DetailText { Layout.fillWidth: true; text: card.statusLine; secondary: true }
    }
}
