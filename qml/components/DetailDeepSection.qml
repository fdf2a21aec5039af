pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// The deep analysis, the older AI runs and the interesting components.
ColumnLayout {
    id: section
    required property FindDetailScreen screen
    // The page's scrolling flickable: only the runs and components near its window are made.
    required property Flickable flickable
    readonly property deepSection deep: screen.deep
    spacing: Theme.spacingMl

    // A multi-object find: no deep analysis, only what further AI calls are allowed.
    DetailCard {
        visible: section.deep.mode === "multi"
        Layout.fillWidth: true
        RowLayout {
            width: parent.width
            spacing: Theme.spacingMl
            Icon { name: "savings"; size: 22; color: Theme.success; Layout.alignment: Qt.AlignTop }
            DetailText { Layout.fillWidth: true; text: section.deep.mode === "multi" ? section.deep.line : "" }
        }
    }

    // A finished analysis.
    ColumnLayout {
        visible: section.deep.mode === "finished"
        Layout.fillWidth: true
        spacing: Theme.spacingMl
        MenuSeparator { Layout.fillWidth: true }
        RowLayout {
            Layout.fillWidth: true
            DetailHeading { text: "Fördjupad analys"; Layout.fillWidth: true }
            TextButton {
                text: section.deep.buttonLabel
                enabled: section.deep.buttonEnabled
                Accessible.name: text
                onClicked: section.screen.ensureDeep(section.deep.buttonForce)
            }
        }
        DetailCard {
            visible: section.deep.active
            Layout.fillWidth: true
            RowLayout {
                width: parent.width
                spacing: Theme.spacingMl
                BusyIndicator { implicitWidth: 24; implicitHeight: 24; padding: 0; running: parent.visible }
                DetailText { Layout.fillWidth: true; text: section.deep.activeText }
            }
        }
        DetailRunCard { Layout.fillWidth: true; info: section.screen.deepRun }
        DetailText { Layout.fillWidth: true; text: section.deep.analysis }
    }

    // No analysis yet: its state and the button that asks for one.
    DetailCard {
        visible: section.deep.mode === "pending"
        Layout.fillWidth: true
        RowLayout {
            width: parent.width
            spacing: Theme.spacingMl
            BusyIndicator {
                visible: section.deep.active
                running: visible
                implicitWidth: 24
                implicitHeight: 24
                padding: 0
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingXs
                DetailText { Layout.fillWidth: true; text: "Fördjupad analys"; font.weight: Font.Bold }
                DetailText { Layout.fillWidth: true; text: section.deep.line; secondary: true }
            }
            TextButton {
                visible: section.deep.buttonLabel.length > 0
                text: section.deep.buttonLabel
                enabled: section.deep.buttonEnabled
                Accessible.name: text
                onClicked: section.screen.ensureDeep(section.deep.buttonForce)
            }
        }
    }

    // Older AI runs, folded.
    ColumnLayout {
        visible: section.screen.history.count > 0
        Layout.fillWidth: true
        spacing: 0
        ItemDelegate {
            id: historyToggle
            property bool open: false
            Layout.fillWidth: true
            Accessible.name: "Tidigare AI-körningar"
            Accessible.description: section.screen.historySubtitle
            onClicked: open = !open
            contentItem: RowLayout {
                spacing: Theme.spacingMl
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXxs
                    PlainLabel { text: "Tidigare AI-körningar"; font.pixelSize: Theme.fontL }
                    PlainLabel { text: section.screen.historySubtitle; color: Material.hintTextColor }
                }
                Icon { name: historyToggle.open ? "collapse" : "expand"; size: 20 }
            }
        }
        DetailLazyList {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingXl
            page: section.flickable
            view: historyList
            ListView {
                id: historyList
                model: historyToggle.open ? section.screen.history : null
                delegate: ColumnLayout {
                    id: runRow
                    required property string title
                    required property string subtitle
                    required property string body
                    property bool open: false
                    width: historyList.width
                    spacing: 0
                    ItemDelegate {
                        Layout.fillWidth: true
                        Accessible.name: runRow.title
                        Accessible.description: runRow.subtitle
                        onClicked: runRow.open = !runRow.open
                        contentItem: RowLayout {
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: Theme.spacingXxs
                                PlainLabel { text: runRow.title; Layout.fillWidth: true; wrapMode: Text.Wrap }
                                PlainLabel { text: runRow.subtitle; color: Material.hintTextColor }
                            }
                            Icon { name: runRow.open ? "collapse" : "expand"; size: 20 }
                        }
                    }
                    DetailText {
                        visible: runRow.open && text.length > 0
                        Layout.fillWidth: true
                        Layout.margins: Theme.spacingL
                        text: runRow.body
                    }
                }
            }
        }
    }

    // Interesting components.
    ColumnLayout {
        visible: section.screen.components.count > 0
        Layout.fillWidth: true
        spacing: Theme.spacingMl
        MenuSeparator { Layout.fillWidth: true }
        DetailHeading { text: "Intressanta komponenter" }
        DetailLazyList {
            Layout.fillWidth: true
            page: section.flickable
            view: componentList
            ListView {
                id: componentList
                model: section.screen.components
                spacing: Theme.spacingMl
                delegate: DetailCard {
                id: componentCard
                required property string title
                required property string maker
                required property string why
                required property string facts
                required property string datasheet
                width: componentList.width
                ColumnLayout {
                    width: parent.width
                    spacing: Theme.spacingXs
                    DetailText { Layout.fillWidth: true; text: componentCard.title; font.weight: Font.Bold }
                    DetailText { Layout.fillWidth: true; text: componentCard.maker; secondary: true }
                    DetailText { Layout.fillWidth: true; text: componentCard.why }
                    DetailText { Layout.fillWidth: true; text: componentCard.facts; secondary: true }
                    DetailText {
                        Layout.fillWidth: true
                        text: componentCard.datasheet
                        font.pixelSize: Theme.fontXs
                        secondary: true
                    }
                }
            }
            }
        }
    }
}
