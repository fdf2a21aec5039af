pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// The scouting candidates of a photo with many objects, and the single-object choice.
ColumnLayout {
    id: section
    required property FindDetailScreen screen
    // The page's scrolling flickable: only the candidates near its window are made.
    required property Flickable flickable
    spacing: Theme.spacingMl

    ColumnLayout {
        visible: section.screen.scoutingVisible
        Layout.fillWidth: true
        spacing: Theme.spacingMl
        MenuSeparator { Layout.fillWidth: true }
        RowLayout {
            spacing: Theme.spacingM
            DetailHeading { text: "Spaning · flera objekt" }
            DetailChip { text: section.screen.scoutingChip }
        }
        DetailText {
            Layout.fillWidth: true
            text: section.screen.scoutingNote
            secondary: true
        }
        DetailLazyList {
            Layout.fillWidth: true
            page: section.flickable
            view: candidateList
            ListView {
                id: candidateList
                model: section.screen.candidates
                spacing: Theme.spacingMl
                delegate: DetailCandidateCard {
                    width: candidateList.width
                    screen: section.screen
                }
            }
        }
    }
    DetailCard {
        visible: section.screen.singleObjectVisible
        Layout.fillWidth: true
        ColumnLayout {
            width: parent.width
            spacing: 0
            CheckBox {
                Layout.fillWidth: true
                text: "Bilderna visar ett och samma objekt"
                checked: section.screen.singleObject
                enabled: !section.screen.saving
                Accessible.name: text
                Accessible.description: section.screen.singleObjectSubtitle
                onToggled: {
                    const wanted = checked
                    // The box shows the server's state; the change arrives with its answer.
                    checked = Qt.binding(() => section.screen.singleObject)
                    section.screen.setSingleObjectOverride(wanted)
                }
            }
            DetailText {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingL
                text: section.screen.singleObjectSubtitle
                secondary: true
            }
        }
    }
}
