import QtQuick
import QtQuick.Layouts
import Plocktornet

// The hand-off to the sale draft editor.
DetailCard {
    id: card
    required property FindDetailScreen screen
    RowLayout {
        width: parent.width
        spacing: Theme.spacingL
        Icon { name: "store"; size: 24; Layout.alignment: Qt.AlignTop }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingXs
            DetailHeading { text: "Sälj detta" }
            DetailText {
                Layout.fillWidth: true
                text: "Skapa annonsutkast, välj säljbilder och exportera ett färdigt annonspaket."
                secondary: true
            }
        }
        BusyButton {
            text: "Öppna"
            busy: card.screen.openingSale
            enabled: !card.screen.openingSale
            onClicked: card.screen.openSaleDraft()
        }
    }
}
