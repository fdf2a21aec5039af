pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// "Plats & ekonomi": where the find was made, whether it came home, what it cost.
DetailCard {
    id: card
    required property FindDetailScreen screen
    readonly property placeSection place: screen.place

    ColumnLayout {
        width: parent.width
        spacing: Theme.spacingS
        RowLayout {
            Layout.fillWidth: true
            DetailHeading { text: "Plats & ekonomi"; Layout.fillWidth: true }
            IconButton {
                iconName: "edit"
                tip: "Redigera"
                enabled: card.place.editEnabled
                onClicked: card.screen.editFindData()
            }
        }
        DetailText { Layout.fillWidth: true; text: card.place.placeName }
        DetailText { Layout.fillWidth: true; text: card.place.address; secondary: true; font.pixelSize: Theme.fontXs }
        Button {
            visible: card.place.canSuggest
            text: "Föreslå butik från fotoplatsen"
            icon.source: Theme.iconUrl("shop", Theme.icon)
            flat: true
            Accessible.name: text
            onClicked: card.screen.suggestPlace()
        }
        DetailText { Layout.fillWidth: true; text: card.place.statusLine }

        // Two parts, at most one selected; choosing the selected one again empties it.
        Row {
            visible: card.place.controls
            spacing: 0
            Repeater {
                model: [
                    { value: "left", label: "Lämnades kvar", icon: "shop" },
                    { value: "bought", label: "Följde med hem", icon: "house" }
                ]
                TextButton {
                    id: part
                    required property var modelData
                    required property int index
                    readonly property bool selected: card.place.purchaseState === modelData.value
                    text: modelData.label
                    icon.source: Theme.iconUrl(modelData.icon, selected ? Theme.onDark : Theme.icon)
                    highlighted: selected
                    checkable: false
                    enabled: !card.screen.saving
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: selected
                    onClicked: card.screen.setPurchaseState(selected ? "unknown" : modelData.value)
                    FocusRing { control: part }
                }
            }
        }
        ColumnLayout {
            visible: card.place.controls
            Layout.fillWidth: true
            spacing: 0
            CheckBox {
                id: keep
                text: "Behålls"
                checked: card.place.keepChecked
                enabled: card.place.keepEnabled
                Accessible.name: text
                Accessible.description: card.place.keepSubtitle
                onToggled: {
                    const wanted = checked
                    // The box shows the server's state; the change arrives with its answer.
                    checked = Qt.binding(() => card.place.keepChecked)
                    card.screen.setKeep(wanted)
                }
            }
            DetailText {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingL
                text: card.place.keepSubtitle
                secondary: true
            }
        }
        DetailText { Layout.fillWidth: true; text: card.place.purchaseLine }
        DetailText { Layout.fillWidth: true; text: card.place.saleLine }
        DetailText { Layout.fillWidth: true; text: card.place.resultLine; font.weight: Font.Bold }
    }
}
