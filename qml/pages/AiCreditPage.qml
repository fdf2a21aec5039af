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
        iconColor: "white"
        tip: "Uppdatera"
        enabled: !page.screen.loading
        onClicked: page.screen.refresh()
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: visible
        visible: page.screen.loading
        Accessible.name: "Laddar"
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        visible: !page.screen.loading && page.screen.errorText.length > 0
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            color: "#b00020"
            size: 40
        }
        PlainLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.screen.errorText
            color: "#b00020"
            wrapMode: Text.Wrap
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: "Försök igen"
            Accessible.name: text
            onClicked: page.screen.refresh()
        }
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !page.screen.loading && page.screen.errorText.length === 0
        onDragEnded: if (list.verticalOvershoot < -60) page.screen.refresh()
        model: 1
        delegate: ColumnLayout {
            x: 16
            width: list.width - 32
            spacing: 12

            Item { Layout.preferredHeight: 4 }

            SettingsCard {
                PlainLabel {
                    Layout.fillWidth: true
                    text: page.screen.headline
                    font.pixelSize: 28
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
                    color: "#b71c1c"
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
