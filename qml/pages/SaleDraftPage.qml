pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// One sale draft: the advertisement's text and price idea, its ad images and the status
// actions. The marketplace section goes between the images and the actions.
AppPage {
    id: page
    required property SaleDraftScreen screen
    readonly property saleDraftFields fields: page.screen.fields
    readonly property bool ready: page.screen.status === LoadStatus.Ready
    heading: page.screen.title
    // While the draft loads, only the progress circle shows.
    header.visible: page.screen.status !== LoadStatus.Loading

    actions: [
        IconButton {
            visible: page.ready && page.screen.editable
            iconName: "save"
            iconColor: Theme.onDark
            tip: "Spara utkast"
            enabled: !page.screen.saving
            onClicked: page.screen.save()
        }
    ]

    Rectangle {
        anchors.fill: parent
        color: Theme.pageSurface
    }

    StatePane {
        id: state
        anchors.fill: parent
        status: page.screen.status
        errorText: page.screen.errorText
        emptyText: page.screen.emptyText
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        visible: !state.active
        contentWidth: availableWidth

        ColumnLayout {
            id: content
            x: Math.max(16, (scroll.availableWidth - width) / 2)
            width: Math.min(scroll.availableWidth - 32, 920)
            spacing: Theme.spacingLx

            Item { implicitHeight: 4 }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingL
                DetailChip { text: page.screen.statusChip }
                Item { Layout.fillWidth: true }
                BusyButton {
                    visible: page.screen.editable
                    text: "AI skapa annons"
                    icon.source: Theme.iconUrl("sparkle", Theme.icon)
                    busy: page.screen.generating
                    enabled: !page.screen.generating
                    onClicked: page.screen.generate()
                }
            }

            DetailCard {
                visible: page.screen.sold
                Layout.fillWidth: true
                tint: Theme.soldSurface
                DetailText { width: parent.width; text: page.screen.soldText; font.weight: Font.DemiBold }
            }

            SaleSourceCard { Layout.fillWidth: true; screen: page.screen }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingXxs
                LabeledField {
                    id: titleField
                    Layout.fillWidth: true
                    label: "Rubrik"
                    text: page.fields.title
                    field.maximumLength: 80
                    field.readOnly: !page.screen.editable
                    onEdited: (text) => page.screen.setField("title", text)
                }
                PlainLabel {
                    Layout.alignment: Qt.AlignRight
                    text: titleField.text.length + " / 80"
                    font.pixelSize: Theme.fontXs
                    color: Material.hintTextColor
                }
            }
            SaleTextArea {
                id: descriptionField
                Layout.fillWidth: true
                label: "Beskrivning"
                minLines: 8
                maxLines: 18
                text: page.fields.description
                area.readOnly: !page.screen.editable
                onEdited: (text) => page.screen.setField("description", text)
                Connections {
                    target: page.screen
                    function onDescriptionAppended() {
                        descriptionField.area.cursorPosition = descriptionField.area.length
                    }
                }
            }
            SaleTextArea {
                Layout.fillWidth: true
                label: "Skick"
                minLines: 2
                maxLines: 5
                text: page.fields.conditionText
                area.readOnly: !page.screen.editable
                onEdited: (text) => page.screen.setField("condition_text", text)
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingL
                LabeledField {
                    Layout.fillWidth: true
                    label: "Kategoriförslag"
                    text: page.fields.categoryHint
                    field.readOnly: !page.screen.editable
                    onEdited: (text) => page.screen.setField("category_hint", text)
                }
                SaleAmountField {
                    Layout.fillWidth: false
                    Layout.preferredWidth: 180
                    label: "Prisförslag"
                    text: page.fields.suggestedPrice
                    field.readOnly: !page.screen.editable
                    onEdited: (text) => page.screen.setField("suggested_price", text)
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spacingM
                Repeater {
                    model: [
                        { "label": "Kopiera rubrik", "what": "title" },
                        { "label": "Kopiera beskrivning", "what": "description" },
                        { "label": "Kopiera hela annonsen", "what": "full" }
                    ]
                    delegate: Button {
                        id: copyButton
                        required property var modelData
                        text: copyButton.modelData.label
                        icon.source: Theme.iconUrl("copy", Theme.icon)
                        Accessible.name: text
                        onClicked: page.screen.copy(copyButton.modelData.what)
                    }
                }
            }

            MenuSeparator { Layout.fillWidth: true }
            RowLayout {
                Layout.fillWidth: true
                DetailHeading { Layout.fillWidth: true; text: "Annonsbilder" }
                Button {
                    visible: page.screen.editable
                    text: "Lägg till säljbild"
                    icon.source: Theme.iconUrl("add-photo", Theme.icon)
                    flat: true
                    Accessible.name: text
                    onClicked: page.screen.addSaleImage()
                }
            }
            DetailText {
                Layout.fillWidth: true
                secondary: true
                text: "Välj vilka av fyndets bilder som ska följa annonsen. Ordningen här blir 01, 02, 03 … i annonspaketet."
            }
            Repeater {
                model: page.screen.imageCards
                delegate: SaleImageCard { Layout.fillWidth: true; screen: page.screen }
            }

            // A sold draft shows its listing as it was; nothing there can change.
            SaleMarketplaceSection {
                Layout.fillWidth: true
                screen: page.screen
                enabled: page.screen.editable
            }

            MenuSeparator { Layout.fillWidth: true }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spacingM
                BusyButton {
                    id: saveButton
                    visible: page.screen.editable
                    text: "Spara utkast"
                    highlighted: true
                    FocusRing { control: saveButton }
                    busy: page.screen.saving
                    enabled: !page.screen.saving
                    onClicked: page.screen.save()
                }
                Button {
                    visible: page.screen.editable
                    text: "Markera redo"
                    enabled: !page.screen.saving
                    Accessible.name: text
                    onClicked: page.screen.markReady()
                }
                Button {
                    visible: page.screen.editable
                    text: "Markera aktiv"
                    enabled: !page.screen.saving
                    Accessible.name: text
                    onClicked: page.screen.markPublished()
                }
                BusyButton {
                    text: "Dela annonsbilder"
                    icon.source: Theme.iconUrl("send", Theme.icon)
                    busy: page.screen.sharing
                    enabled: page.screen.hasSelection && !page.screen.sharing
                    onClicked: page.screen.shareImages()
                }
                BusyButton {
                    text: "Dela annonspaket"
                    icon.source: Theme.iconUrl("send", Theme.icon)
                    busy: page.screen.sharing
                    enabled: !page.screen.sharing
                    onClicked: page.screen.sharePackage()
                }
                Button {
                    visible: page.screen.editable
                    text: "Markera som såld"
                    icon.source: Theme.iconUrl("wallet", Theme.icon)
                    Accessible.name: text
                    onClicked: page.screen.markSold()
                }
            }
            DetailText {
                Layout.fillWidth: true
                secondary: true
                text: page.screen.closingNote
            }
            Item { implicitHeight: 16 }
        }
    }
}
