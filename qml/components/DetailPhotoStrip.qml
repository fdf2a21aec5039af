import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// The find's photos as wrapping tiles, or a card when there are none.
ColumnLayout {
    id: strip
    required property FindDetailScreen screen
    spacing: 8

    RowLayout {
        visible: strip.screen.images.count > 0
        spacing: 8
        DetailHeading { text: "Bilder" }
        DetailChip { text: strip.screen.imageChip }
        Item { Layout.fillWidth: true }
        Button {
            visible: strip.screen.canAddImage
            text: "Lägg till bild"
            icon.source: "image://icon/add-photo?color=%23424242"
            flat: true
            Accessible.name: text
            onClicked: strip.screen.addImage()
        }
    }
    Flow {
        visible: strip.screen.images.count > 0
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: strip.screen.images
            FindGalleryImage {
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
                icon.source: "image://icon/add-photo?color=%23424242"
                flat: true
                Accessible.name: text
                onClicked: strip.screen.addImage()
            }
        }
    }
}
