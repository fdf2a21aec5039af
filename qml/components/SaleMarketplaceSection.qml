pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// The sale draft's Tradera section: the listing as a seller thinks of it (the marketplace's
// ids stay out of sight), the package and shipping, and a test that never publishes.
ColumnLayout {
    id: section
    required property SaleDraftScreen screen
    readonly property saleDraftFields fields: section.screen.fields
    readonly property saleMarketSection market: section.screen.market
    spacing: Theme.spacingL

    MenuSeparator { Layout.fillWidth: true }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingL
        DetailHeading { text: "Tradera – säkert testläge" }
        DetailChip {
            visible: section.market.tested
            text: "Testad – ej publicerad"
            tint: Theme.soldSurface
        }
        Item { Layout.fillWidth: true }
    }
    DetailText {
        Layout.fillWidth: true
        secondary: true
        text: "Du väljer vanliga annonsuppgifter här. Plocktorn översätter dem till Traderas tekniska ID:n i bakgrunden. Testet använder autoCommit=false och kan inte publicera annonsen."
    }

    DetailHeading { text: "Försäljning"; font.pixelSize: Theme.fontL }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingL
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 0
            PlainLabel { text: "Annonstyp"; font.pixelSize: Theme.fontXs; color: Material.hintTextColor }
            AppComboBox {
                Layout.fillWidth: true
                Accessible.name: "Annonstyp"
                model: section.screen.listingTypeOptions
                currentIndex: section.market.listingTypeIndex
                onActivated: (index) => section.screen.chooseListingType(index)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 0
            PlainLabel { text: "Auktionslängd"; font.pixelSize: Theme.fontXs; color: Material.hintTextColor }
            AppComboBox {
                Layout.fillWidth: true
                Accessible.name: "Auktionslängd"
                enabled: section.market.auction
                model: section.screen.durationOptions
                currentIndex: section.market.durationIndex
                onActivated: (index) => section.screen.chooseDuration(index)
            }
        }
    }
    PlainLabel {
        Layout.fillWidth: true
        text: section.market.priceLine
        wrapMode: Text.Wrap
        font.weight: Font.DemiBold
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    ColumnLayout {
        visible: section.market.auction
        Layout.fillWidth: true
        spacing: 0
        CheckBox {
            id: buyNowBox
            Layout.fillWidth: true
            text: "Använd Köp nu?"
            checked: section.market.buyItNow
            Accessible.name: text
            Accessible.description: "Valfritt direktpris samtidigt som auktionen pågår."
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => section.market.buyItNow)
                section.screen.setBuyItNow(wanted)
            }
        }
        PlainLabel {
            Layout.fillWidth: true
            Layout.leftMargin: buyNowBox.indicator.width + buyNowBox.leftPadding + buyNowBox.spacing
            text: "Valfritt direktpris samtidigt som auktionen pågår."
            color: Material.hintTextColor
            wrapMode: Text.Wrap
        }
    }
    SaleAmountField {
        visible: section.market.buyItNow
        Layout.fillWidth: false
        Layout.preferredWidth: 240
        label: "Köp nu-pris"
        text: section.fields.buyItNowPrice
        onEdited: (text) => section.screen.setField("tradera_buy_it_now_price", text)
    }

    DetailHeading { text: "Kategori och skick"; font.pixelSize: Theme.fontL }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingL
        LabeledField {
            Layout.fillWidth: true
            label: "Tradera-kategori"
            hint: section.market.categoryHint
            text: section.fields.categoryName
            field.readOnly: true
        }
        TextButton {
            Layout.alignment: Qt.AlignBottom
            text: section.market.categoryButton
            Accessible.name: text
            onClicked: section.screen.searchCategory()
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingL
        LabeledField {
            Layout.fillWidth: true
            label: "Skick"
            hint: "Välj bland kategoriens Tradera-värden"
            text: section.fields.conditionTerm
            field.readOnly: true
        }
        Button {
            Layout.alignment: Qt.AlignBottom
            text: "Välj skick"
            Accessible.name: text
            onClicked: section.screen.chooseCondition()
        }
    }

    DetailHeading { text: "Frakt"; font.pixelSize: Theme.fontL }
    SaleShippingControls { Layout.fillWidth: true; screen: section.screen }

    DetailText {
        Layout.fillWidth: true
        secondary: true
        text: "Betalsätt visas inte som tekniska ID:n. Om Tradera kräver ett särskilt betalval fångas det av testet innan någon publicering kan ske."
    }
    BusyButton {
        id: testButton
        visible: section.screen.editable
        text: "Testa mot Tradera"
        icon.source: Theme.iconUrl("store", Theme.icon)
        highlighted: true
        FocusRing { control: testButton }
        busy: section.screen.testing
        enabled: !section.screen.testing
        onClicked: section.screen.testAgainstTradera()
    }
    DetailText {
        Layout.fillWidth: true
        secondary: true
        text: section.market.lastTest
    }
}
