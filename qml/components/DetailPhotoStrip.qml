pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// The find's photos as wrapping tiles, or a card when there are none.
ColumnLayout {
    id: strip
    required property FindDetailScreen screen
    // The page's scrolling flickable: only the tiles near its window are made.
    required property Flickable flickable
    spacing: Theme.spacingM

    RowLayout {
        visible: strip.screen.images.count > 0
        spacing: Theme.spacingM
        DetailHeading { text: "Bilder" }
        DetailChip { text: strip.screen.imageChip }
        Item { Layout.fillWidth: true }
        Button {
            visible: strip.screen.canAddImage
            text: "Lägg till bild"
            icon.source: Theme.iconUrl("add-photo", Theme.icon)
            flat: true
            Accessible.name: text
            onClicked: strip.screen.addImage()
        }
    }
    // Tiles 190 by 150, wrapping, 8 apart.
    DetailLazyList {
        visible: strip.screen.images.count > 0
        Layout.fillWidth: true
        page: strip.flickable
        view: tiles
        GridView {
            id: tiles
            model: strip.screen.images
            cellWidth: 198
            cellHeight: 158
            delegate: FindGalleryImage {
                required property int index
                required property var photoId
                width: 190
                height: 150
                client: strip.screen.client
                publicId: strip.screen.publicId
                imageId: photoId
                tappable: true
                onTapped: strip.screen.openImage(index)
            }
        }
    }
    DetailCard {
        visible: strip.screen.images.count === 0
        Layout.fillWidth: true
        RowLayout {
            width: parent.width
            DetailText {
                Layout.fillWidth: true
                text: "Det här fyndet har inga bilder."
            }
            Button {
                visible: strip.screen.canAddImage
                text: "Lägg till bild"
                icon.source: Theme.iconUrl("add-photo", Theme.icon)
                flat: true
                Accessible.name: text
                onClicked: strip.screen.addImage()
            }
        }
    }
}
