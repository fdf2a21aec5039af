import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// "Underlag från Plocktorn": the find's quick check and deep analysis, folded at first.
DetailCard {
    id: card
    required property SaleDraftScreen screen
    readonly property saleSourceSection source: card.screen.source
    property bool open: false
    visible: source.visible
    padding: 4

    ColumnLayout {
        width: parent.width
        spacing: 8
        ItemDelegate {
            id: toggle
            Layout.fillWidth: true
            focusPolicy: Qt.StrongFocus
            Accessible.name: "Underlag från Plocktorn"
            Accessible.description: "Snabbkoll och fördjupad analys som kan användas i annonsen"
            onClicked: card.open = !card.open
            contentItem: RowLayout {
                spacing: 10
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    PlainLabel { text: "Underlag från Plocktorn"; font.pixelSize: 16 }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: "Snabbkoll och fördjupad analys som kan användas i annonsen"
                        color: Material.hintTextColor
                        wrapMode: Text.Wrap
                    }
                }
                Icon { name: card.open ? "collapse" : "expand"; size: 20 }
            }
        }
        ColumnLayout {
            visible: card.open
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            spacing: 8
            ColumnLayout {
                visible: card.source.quick.length > 0
                Layout.fillWidth: true
                spacing: 6
                DetailHeading { text: "Snabbkoll"; font.pixelSize: 16 }
                DetailText { Layout.fillWidth: true; text: card.source.quick }
                Button {
                    text: "Kopiera Snabbkoll"
                    icon.source: Theme.iconUrl("copy", Theme.icon)
                    flat: true
                    Accessible.name: text
                    onClicked: card.screen.copy("quick")
                }
            }
            MenuSeparator {
                visible: card.source.quick.length > 0 && card.source.deep.length > 0
                Layout.fillWidth: true
            }
            ColumnLayout {
                visible: card.source.deep.length > 0
                Layout.fillWidth: true
                spacing: 6
                DetailHeading { text: "Fördjupad analys"; font.pixelSize: 16 }
                DetailText { Layout.fillWidth: true; text: card.source.deep }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Button {
                        text: "Kopiera analys"
                        icon.source: Theme.iconUrl("copy", Theme.icon)
                        flat: true
                        Accessible.name: text
                        onClicked: card.screen.copy("deep")
                    }
                    Button {
                        visible: card.screen.editable
                        text: "Lägg till i beskrivningen"
                        icon.source: Theme.iconUrl("add", Theme.icon)
                        flat: true
                        Accessible.name: text
                        onClicked: card.screen.appendSourceAnalysis()
                    }
                }
            }
        }
    }
}
