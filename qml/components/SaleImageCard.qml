import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// One of the find's photos: whether it goes with the advertisement, and its place there.
DetailCard {
    id: card
    required property SaleDraftScreen screen
    required property var imageId
    required property bool selected
    required property string label
    required property bool canMoveUp
    required property bool canMoveDown
    padding: Theme.spacingM
    tint: card.selected ? Theme.jobSurface : Theme.surface

    RowLayout {
        width: parent.width
        spacing: Theme.spacingL
        FindGalleryImage {
            Layout.preferredWidth: 92
            Layout.preferredHeight: 78
            client: card.screen.client
            publicId: card.screen.publicId
            imageId: card.imageId
            tappable: false
        }
        CheckBox {
            id: pick
            Layout.fillWidth: true
            // The photos of a sold ad stay as they were sold.
            enabled: card.screen.editable
            text: card.label
            checked: card.selected
            Accessible.name: text
            contentItem: PlainLabel {
                leftPadding: pick.indicator ? pick.indicator.width + pick.spacing : 0
                text: pick.text
                font: pick.font
                color: pick.enabled ? pick.Material.foreground : pick.Material.hintTextColor
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => card.selected)
                card.screen.toggleImage(card.imageId, wanted)
            }
        }
        IconButton {
            visible: card.selected && card.screen.editable
            iconName: "collapse"
            tip: "Flytta upp"
            enabled: card.canMoveUp
            onClicked: card.screen.moveImage(card.imageId, -1)
        }
        IconButton {
            visible: card.selected && card.screen.editable
            iconName: "expand"
            tip: "Flytta ner"
            enabled: card.canMoveDown
            onClicked: card.screen.moveImage(card.imageId, 1)
        }
    }
}
