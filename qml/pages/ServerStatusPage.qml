import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property ServerStatusScreen screen
    heading: page.screen.title
    actions: Item {
        implicitWidth: refreshButton.implicitWidth
        implicitHeight: refreshButton.implicitHeight
        IconButton {
            id: refreshButton
            iconName: "refresh"
            iconColor: Theme.onDark
            tip: "Uppdatera"
            enabled: !page.screen.checking
            opacity: page.screen.checking ? 0 : 1
            onClicked: page.screen.runChecks()
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: Theme.controlHeightS
            height: Theme.controlHeightS
            running: page.screen.checking
            visible: running
            Material.accent: Theme.onDark
            Accessible.name: "Kontrollerar"
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: 16
            width: scroller.availableWidth - 32
            spacing: Theme.spacingL

            Item { Layout.preferredHeight: 4 }

            SettingsCard {
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingLx
                    Rectangle {
                        width: 14
                        height: 14
                        radius: Theme.radiusS
                        color: page.screen.online ? Theme.success : Theme.failure
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingXxs
                        PlainLabel {
                            text: page.screen.summaryHeading
                            font.pixelSize: Theme.fontXl
                            font.bold: true
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: page.screen.serverUrl
                            elide: Text.ElideRight
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: page.screen.lastSuccessText
                            font.pixelSize: Theme.fontXs
                            color: Material.hintTextColor
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            SettingsCard {
                padding: 0
                columnSpacing: 0
                Repeater {
                    model: page.screen.tiles
                    delegate: ColumnLayout {
                        id: tile
                        required property int index
                        required property string icon
                        required property string title
                        required property string text
                        required property int tone
                        required property string mark
                        required property string verdict
                        Layout.fillWidth: true
                        spacing: 0
                        MenuSeparator { Layout.fillWidth: true; visible: tile.index > 0; padding: 0 }
                        ListRow {
                            Layout.fillWidth: true
                            title: tile.title
                            subtitle: tile.text
                            spokenNote: tile.verdict
                            hoverEnabled: false
                            focusPolicy: Qt.NoFocus
                            leading: Icon { name: tile.icon; color: Theme.toneColor(tile.tone) }
                            trailing: Icon { name: tile.mark; color: Theme.toneColor(tile.tone) }
                        }
                    }
                }
            }

            SettingsCard {
                PlainLabel {
                    text: "Bedömning"
                    font.bold: true
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: page.screen.diagnosis
                    wrapMode: Text.Wrap
                }
            }

            SettingsCard {
                visible: page.screen.showsRecovery
                PlainLabel {
                    text: "Återställning"
                    font.bold: true
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: page.screen.recoveryText
                    wrapMode: Text.Wrap
                }
                BusyButton {
                    text: page.screen.recoverLabel
                    busy: page.screen.recovering
                    enabled: !page.screen.recovering
                    icon.source: Theme.iconUrl("restart", Theme.icon)
                    onClicked: page.screen.recoverServices()
                }
                RowLayout {
                    visible: page.screen.showsComputerPower
                    spacing: Theme.spacingM
                    Button {
                        text: "Starta om datorn"
                        enabled: !page.screen.recovering
                        Accessible.name: text
                        onClicked: page.screen.rebootComputer()
                    }
                    Button {
                        text: "Stäng av datorn"
                        enabled: !page.screen.recovering
                        Accessible.name: text
                        onClicked: page.screen.shutdownComputer()
                    }
                }
            }

            SettingsCard {
                visible: page.screen.showsServerControl
                PlainLabel {
                    text: "Serverkontroll"
                    font.bold: true
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: page.screen.serverControlText
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    visible: page.screen.shutdownScheduled
                    Layout.fillWidth: true
                    spacing: Theme.spacingMl
                    Icon { name: "clock" }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: page.screen.plannedShutdownText
                        wrapMode: Text.Wrap
                    }
                }
                Button {
                    visible: page.screen.shutdownScheduled
                    text: "Avbryt planerad avstängning"
                    enabled: page.screen.canUseShutdown
                    Accessible.name: text
                    onClicked: page.screen.cancelShutdown()
                }
                BusyButton {
                    visible: !page.screen.shutdownScheduled
                    text: page.screen.shutdownLabel
                    busy: page.screen.shuttingDown
                    enabled: page.screen.canUseShutdown
                    icon.source: Theme.iconUrl("power", Theme.icon)
                    onClicked: page.screen.shutdownServer()
                }
            }

            SettingsCard {
                visible: page.screen.showsWakeOnLan
                PlainLabel {
                    text: "Wake-on-LAN"
                    font.bold: true
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: "Ägare och administratörer kan väcka servern. För fjärrväckning måste routern vidarebefordra vald UDP-port till WoL på hemnätet. Inställningarna sparas bara på den här enheten."
                    wrapMode: Text.Wrap
                }
                LabeledField {
                    id: hostField
                    Layout.fillWidth: true
                    label: "WoL-adress"
                    hint: page.screen.wolHostHint
                    text: page.screen.wolHost
                    onEdited: (text) => page.screen.wolHost = text
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingL
                    LabeledField {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 2
                        label: "Serverns MAC-adress"
                        hint: "AA:BB:CC:DD:EE:FF"
                        text: page.screen.wolMac
                        // Upper case as typed, in place: the caret stays.
                        field.validator: UpperCaseValidator {}
                        onEdited: (text) => page.screen.wolMac = text
                    }
                    LabeledField {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        label: "UDP-port"
                        text: page.screen.wolPort
                        field.inputMethodHints: Qt.ImhDigitsOnly
                        onEdited: (text) => page.screen.wolPort = text
                    }
                }
                RowLayout {
                    spacing: Theme.spacingM
                    Button {
                        text: "Spara"
                        Accessible.name: text
                        onClicked: page.screen.saveWolConfig()
                    }
                    TextButton {
                        id: wakeButton
                        text: page.screen.wakeLabel
                        enabled: !page.screen.waking
                        highlighted: true
                        FocusRing { control: wakeButton }
                        Accessible.name: text
                        onClicked: page.screen.sendWol()
                    }
                    BusyIndicator {
                        visible: page.screen.waking
                        running: visible
                        implicitWidth: Theme.controlHeightS
                        implicitHeight: Theme.controlHeightS
                        Accessible.name: "Väntar på servern"
                    }
                }
                Switch {
                    Layout.fillWidth: true
                    text: "Väck servern när uppladdningar väntar"
                    checked: page.screen.wakeOnUpload
                    Accessible.name: text
                    onToggled: page.screen.wakeOnUpload = checked
                }
            }

            Item { Layout.preferredHeight: 12 }
        }
    }
}
