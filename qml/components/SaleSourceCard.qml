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
    padding: Theme.spacingXs

    ColumnLayout {
        width: parent.width
        spacing: Theme.spacingM
        ItemDelegate {
            id: toggle
            Layout.fillWidth: true
            focusPolicy: Qt.StrongFocus
            Accessible.name: "Underlag från Plocktorn"
            Accessible.description: "Snabbkoll och fördjupad analys som kan användas i annonsen"
            onClicked: card.open = !card.open
            contentItem: RowLayout {
                spacing: Theme.spacingMl
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXxs
                    PlainLabel { text: "Underlag från Plocktorn"; font.pixelSize: Theme.fontL }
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
            Layout.leftMargin: Theme.spacingL
            Layout.rightMargin: Theme.spacingL
            Layout.bottomMargin: Theme.spacingM
            spacing: Theme.spacingM
            ColumnLayout {
                visible: card.source.quick.length > 0
                Layout.fillWidth: true
                spacing: Theme.spacingS
                DetailHeading { text: "Snabbkoll"; font.pixelSize: Theme.fontL }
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
                spacing: Theme.spacingS
                DetailHeading { text: "Fördjupad analys"; font.pixelSize: Theme.fontL }
                DetailText { Layout.fillWidth: true; text: card.source.deep }
                Flow {
                    Layout.fillWidth: true
                    spacing: Theme.spacingM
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
