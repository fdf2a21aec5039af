pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property AiCreditScreen screen
    heading: page.screen.title
    actions: IconButton {
        iconName: "refresh"
        iconColor: Theme.onDark
        tip: "Uppdatera"
        enabled: page.screen.status !== LoadStatus.Loading
        onClicked: page.screen.refresh()
    }

    StatePane {
        id: state
        anchors.fill: parent
        status: page.screen.status
        errorText: page.screen.errorText
        iconName: "error"
        offersRetry: true
        onRetry: page.screen.refresh()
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
                PlainLabel {
                    Layout.fillWidth: true
                    text: page.screen.headline
                    font.pixelSize: Theme.font4xl
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: page.screen.headlineNote
                    wrapMode: Text.Wrap
                }
                PlainLabel {
                    Layout.fillWidth: true
                    visible: page.screen.blocked
                    text: "Ditt personliga AI-saldo är slut. Nya kostnadsdrivande AI-analyser väntar tills saldot fylls på."
                    font.bold: true
                    color: Theme.warning
                    wrapMode: Text.Wrap
                }
            }

            SettingsCard {
                padding: 0
                columnSpacing: 0
                SettingsEntryRow {
                    Layout.fillWidth: true
                    iconName: "wallet"
                    title: "AI-kostnad totalt"
                    subtitle: "Plocktorn och Skruvbo redovisas separat nedan"
                    value: page.screen.totalText
                    opens: false
                }
                MenuSeparator { Layout.fillWidth: true; padding: 0 }
                SettingsEntryRow {
                    Layout.fillWidth: true
                    iconName: "sparkle"
                    title: "Plocktorn"
                    subtitle: "AI-kostnad i Plocktorn"
                    value: page.screen.plocktornText
                    opens: false
                }
                MenuSeparator { Layout.fillWidth: true; padding: 0 }
                SettingsEntryRow {
                    Layout.fillWidth: true
                    iconName: "tune"
                    title: "Skruvbo"
                    subtitle: "AI-kostnad i Skruvbo"
                    value: page.screen.skruvboText
                    opens: false
                }
                MenuSeparator { Layout.fillWidth: true; padding: 0 }
                SettingsEntryRow {
                    Layout.fillWidth: true
                    iconName: "check"
                    title: "Snabbkollar"
                    value: page.screen.quickText
                    opens: false
                }
                MenuSeparator { Layout.fillWidth: true; padding: 0 }
                SettingsEntryRow {
                    Layout.fillWidth: true
                    iconName: "stats"
                    title: "Fördjupade analyser"
                    value: page.screen.deepText
                    opens: false
                }
            }

            SettingsCard {
                PlainLabel {
                    Layout.fillWidth: true
                    text: "Den personliga budgeten är ett extra kostnadstak för Plocktorn. Skruvbo har sin egen gemensamma AI-budget och redovisas separat. Plocktorns personliga kostnad fortsätter från tidigare, medan Skruvbos kostnad per användare börjar spåras från 0.17.6."
                    wrapMode: Text.Wrap
                }
            }
            Item { Layout.preferredHeight: 12 }
        }
    }
}
