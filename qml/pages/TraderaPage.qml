pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property TraderaScreen screen
    heading: page.screen.title

    StatePane {
        id: state
        anchors.fill: parent
        status: page.screen.status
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
                    text: "Plocktorn + Tradera"
                    font.pixelSize: Theme.fontXl
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: page.screen.keyText
                    wrapMode: Text.Wrap
                }
                PlainLabel {
                    Layout.fillWidth: true
                    visible: page.screen.statusError.length > 0
                    text: page.screen.statusError
                    color: Theme.failure
                    wrapMode: Text.Wrap
                }
            }

            SettingsCard {
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXl
                    Icon {
                        name: page.screen.accountIcon
                        color: Theme.toneColor(page.screen.accountIconTone)
                        size: 32
                        Accessible.ignored: true
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingXxs
                        PlainLabel {
                            Layout.fillWidth: true
                            text: page.screen.accountTitle
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: page.screen.accountSubtitle
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: Theme.spacingM
                    BusyButton {
                        visible: page.screen.connected
                        text: "Verifiera kopplingen"
                        busy: page.screen.busy
                        enabled: !page.screen.busy
                        icon.source: Theme.iconUrl("check", Theme.icon)
                        onClicked: page.screen.verify()
                    }
                    Button {
                        visible: page.screen.connected
                        text: "Koppla bort"
                        enabled: !page.screen.busy
                        Accessible.name: text
                        icon.source: Theme.iconUrl("link-off", Theme.icon)
                        onClicked: page.screen.disconnectAccount()
                    }
                    BusyButton {
                        visible: !page.screen.connected
                        text: "Koppla Tradera-konto"
                        busy: page.screen.busy
                        enabled: page.screen.canConnect
                        icon.source: Theme.iconUrl("link", Theme.icon)
                        onClicked: page.screen.connectAccount()
                    }
                }
            }

            SettingsCard {
                PlainLabel {
                    Layout.fillWidth: true
                    text: "I den här versionen används kopplingen som grund för kommande direktpublicering. Säljfunktionen fungerar redan nu med kopierbar annonstext, annonsbilder och annonspaket."
                    wrapMode: Text.Wrap
                }
            }
            Item { Layout.preferredHeight: 12 }
        }
    }
}
