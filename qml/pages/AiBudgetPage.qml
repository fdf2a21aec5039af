pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property AiBudgetScreen screen
    heading: page.screen.title
    actions: IconButton {
        iconName: "refresh"
        iconColor: Theme.onDark
        tip: "Uppdatera"
        onClicked: page.screen.refresh()
    }

    // A failure is a card above the last figures, not a state of its own.
    StatePane {
        id: state
        anchors.fill: parent
        status: page.screen.status
    }

    PullToRefresh {
        flickable: list
        onRefresh: page.screen.refresh()
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !state.active
        model: 1
        delegate: ColumnLayout {
            x: 16
            width: list.width - 32
            spacing: Theme.spacingL

            Item { Layout.preferredHeight: 4 }

            SettingsCard {
                visible: page.screen.errorText.length > 0
                PlainLabel {
                    Layout.fillWidth: true
                    text: page.screen.errorText
                    color: Theme.error
                    wrapMode: Text.Wrap
                }
            }

            SettingsCard {
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingMl
                    Icon {
                        name: page.screen.aiEnabled ? "sparkle" : "pause"
                        color: page.screen.aiEnabled ? Theme.ai : Theme.iconMuted
                    }
                    PlainLabel {
                        text: page.screen.aiStateText
                        font.pixelSize: Theme.fontXl
                        font.bold: true
                    }
                    PlainLabel {
                        visible: page.screen.blocked
                        text: "STOPPAD"
                        color: Theme.onDark
                        font.bold: true
                        padding: Theme.spacingXs
                        leftPadding: Theme.spacingM
                        rightPadding: Theme.spacingM
                        background: Rectangle { radius: Theme.radiusXs; color: Theme.failure }
                    }
                    Item { Layout.fillWidth: true }
                }
                ProgressBar {
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: page.screen.progress
                    Accessible.name: page.screen.spentText
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: page.screen.spentText
                    wrapMode: Text.Wrap
                }
                PlainLabel {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: page.screen.reservedText
                    wrapMode: Text.Wrap
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: page.screen.stopText
                    color: Material.hintTextColor
                    wrapMode: Text.Wrap
                }
                PlainLabel {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: page.screen.warningText
                    font.bold: page.screen.warningBold
                    color: Theme.warning
                    wrapMode: Text.Wrap
                }
            }

            SettingsCard {
                padding: 0
                columnSpacing: 0
                SettingsEntryRow {
                    Layout.fillWidth: true
                    title: "Snabbkollar"
                    value: page.screen.quickCount
                    opens: false
                }
                SettingsEntryRow {
                    Layout.fillWidth: true
                    title: "Fördjupade analyser"
                    value: page.screen.deepCount
                    opens: false
                }
                SettingsEntryRow {
                    Layout.fillWidth: true
                    title: "Webbsökningar"
                    value: page.screen.webSearchCount
                    opens: false
                }
            }

            ColumnLayout {
                visible: page.screen.owner
                Layout.fillWidth: true
                spacing: Theme.spacingM
                Button {
                    id: limitButton
                    Layout.fillWidth: true
                    text: "Ändra månadsgräns"
                    highlighted: true
                    FocusRing { control: limitButton }
                    icon.source: Theme.iconUrl("tune", Theme.onDark)
                    Accessible.name: text
                    onClicked: page.screen.changeBudget()
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingM
                    Button {
                        Layout.fillWidth: true
                        text: "Fyll på API-saldo"
                        icon.source: Theme.iconUrl("wallet", Theme.icon)
                        Accessible.name: text
                        onClicked: page.screen.openBilling()
                    }
                    Button {
                        Layout.fillWidth: true
                        text: "Öppna API-användning"
                        icon.source: Theme.iconUrl("stats", Theme.icon)
                        Accessible.name: text
                        onClicked: page.screen.openUsage()
                    }
                }
                PlainLabel {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Endast ägarkontot kan ändra budgeten och får snabblänkar till OpenAI API-saldo/användning."
                    color: Material.hintTextColor
                    wrapMode: Text.Wrap
                }
            }

            PlainLabel {
                Layout.fillWidth: true
                text: "Sidan uppdateras automatiskt ungefär var femte sekund när den är öppen."
                font.pixelSize: Theme.fontXs
                color: Material.hintTextColor
                wrapMode: Text.Wrap
            }
            Item { Layout.preferredHeight: 12 }
        }
    }
}
