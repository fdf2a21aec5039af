pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property HomeScreen screen

    heading: page.screen.title

    // The colour of the server's state: known to answer, known not to, not yet known.
    function connectionColor(online: color, offline: color, checking: color): color {
        if (page.screen.connection === "online")
            return online
        return page.screen.connection === "offline" ? offline : checking
    }

    // A large tile that opens another area; Enter and Space open it too.
    component Card: ItemDelegate {
        id: card
        property string heading: ""
        property string line: ""
        property string iconName: ""
        focusPolicy: Qt.StrongFocus
        Accessible.name: heading
        Accessible.description: line
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: Theme.radiusL
            color: card.down ? Theme.accentSurface : (card.hovered && card.enabled ? Theme.hover : Theme.surface)
            border.color: card.activeFocus ? Material.accent : Theme.cardBorder
            border.width: card.activeFocus ? 2 : 1
        }
        contentItem: ColumnLayout {
            spacing: Theme.spacingS
            Icon {
                visible: card.iconName.length > 0
                name: card.iconName
                color: Material.primary
            }
            PlainLabel {
                Layout.fillWidth: true
                text: card.heading
                font.pixelSize: Theme.fontXxl
                font.bold: true
                wrapMode: Text.Wrap
            }
            PlainLabel {
                Layout.fillWidth: true
                text: card.line
                color: Material.hintTextColor
                wrapMode: Text.Wrap
            }
            Item { Layout.fillHeight: true }
        }
    }

    // One entry of the drawer: it closes the drawer first.
    component DrawerEntry: ItemDelegate {
        id: entry
        property string heading: ""
        property string line: ""
        property int indent: 0
        signal chosen()
        Layout.fillWidth: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 16 + indent
        Accessible.name: heading
        Accessible.description: line
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: {
            drawer.close()
            entry.chosen()
        }
        contentItem: ColumnLayout {
            spacing: 0
            PlainLabel { text: entry.heading; font.pixelSize: Theme.fontMl }
            PlainLabel {
                visible: entry.line.length > 0
                text: entry.line
                font.pixelSize: Theme.fontXs
                color: Material.hintTextColor
            }
        }
    }

    actions: [
        Row {
            spacing: Theme.spacingS
            height: Theme.controlHeightXl
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                radius: 5
                color: page.connectionColor(Theme.onlineDot, Theme.offlineDot, Theme.handle)
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: page.screen.serverLabel
                color: Theme.onDark
                rightPadding: Theme.spacingM
            }
        },
        IconButton {
            iconName: "menu"
            iconColor: Theme.onDark
            tip: "Meny"
            onClicked: drawer.open()
        }
    ]

    Connections {
        target: page.screen
        function onDrawerRequested() { drawer.open() }
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => page.screen.addDropped(drop.urls)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        // Also when everything fits: the page can always be pulled down.
        flickableDirection: Flickable.VerticalFlick
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(900, page.width - 32)
            x: (page.width - width) / 2
            y: 24
            spacing: Theme.spacingXl

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingL
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXxs
                    PlainLabel {
                        Layout.fillWidth: true
                        text: page.screen.heading
                        font.pixelSize: Theme.font3xl
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    PlainLabel {
                        text: "Fynd, arkiv och samlingar."
                        color: Material.hintTextColor
                    }
                }
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: chip.implicitWidth + 24
                    implicitHeight: Theme.controlHeightM
                    radius: Theme.radiusXl
                    color: page.connectionColor(Theme.onlineSurface, Theme.offlineSurface, Theme.hoverNeutral)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: page.screen.chipText
                    RowLayout {
                        id: chip
                        anchors.centerIn: parent
                        spacing: Theme.spacingS
                        Icon {
                            implicitWidth: 18
                            implicitHeight: 18
                            name: page.screen.connection === "offline" ? "cloud-off" : "cloud"
                            color: page.connectionColor(Theme.success, Theme.failure, Theme.iconMuted)
                        }
                        PlainLabel { text: page.screen.chipText }
                    }
                }
            }

            OfflineBanner {
                Layout.fillWidth: true
                offline: page.screen.offline
            }

            Flow {
                Layout.fillWidth: true
                spacing: Theme.spacingXl
                OfflineHint { offline: page.screen.offline }
                Card {
                    width: 310
                    height: 165
                    heading: "Mina fynd"
                    line: page.screen.findsLine
                    iconName: "image"
                    onClicked: page.screen.openFinds()
                }
                Card {
                    width: 310
                    height: 165
                    heading: "Boklistor"
                    line: page.screen.booksLine
                    iconName: "person"
                    enabled: !page.screen.offline.active
                    onClicked: page.screen.openBooklists()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingL
                Card {
                    Layout.fillWidth: true
                    heading: page.screen.syncTitle
                    line: page.screen.syncLine
                    iconName: "sync"
                    onClicked: page.screen.openQueue()
                }
                ColumnLayout {
                    spacing: Theme.spacingXs
                    Button {
                        Layout.fillWidth: true
                        text: "Uppdatera"
                        Accessible.name: text
                        onClicked: page.screen.refresh()
                    }
                    Button {
                        Layout.fillWidth: true
                        visible: page.screen.queueDamaged
                        text: "Spara undan kön och börja om"
                        Accessible.name: text
                        onClicked: page.screen.setQueueAside()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                PlainLabel {
                    Layout.fillWidth: true
                    text: "Senaste fynd"
                    font.pixelSize: Theme.fontXxl
                    font.bold: true
                }
                Button {
                    text: "Visa alla"
                    flat: true
                    Accessible.name: text
                    onClicked: page.screen.openFinds()
                }
            }

            PlainLabel {
                Layout.fillWidth: true
                visible: page.screen.latest.count === 0
                text: page.screen.latestEmptyText
                padding: Theme.spacingXl
                background: Rectangle { radius: Theme.radiusL; color: Theme.surface; border.color: Theme.cardBorder }
            }

            Repeater {
                model: page.screen.latest
                delegate: ListRow {
                    id: findRow
                    required property var model
                    readonly property string price: model.price
                    Layout.fillWidth: true
                    focusPolicy: Qt.StrongFocus
                    title: model.title
                    subtitle: model.subtitle
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: page.screen.openFind(findRow.model.publicId)
                    background: Rectangle {
                        radius: Theme.radiusL
                        color: findRow.hovered ? Theme.hover : Theme.surface
                        border.color: findRow.activeFocus ? Material.accent : Theme.cardBorder
                    }
                    leading: FindThumbnail {
                        width: 58
                        height: 58
                        radius: Theme.radiusM
                        client: page.screen.client
                        publicId: findRow.model.publicId
                    }
                    trailing: [
                        PlainLabel {
                            visible: findRow.price.length > 0
                            text: findRow.price
                            font.bold: true
                        },
                        Icon {
                            visible: findRow.price.length === 0
                            name: "forward"
                            color: Theme.textMuted
                        }
                    ]
                }
            }
        }
    }

    PullToRefresh {
        flickable: flick
        onRefresh: page.screen.refresh()
    }

    Drawer {
        id: drawer
        edge: Qt.LeftEdge
        // Screen readers announce the drawer by name (the popup's own item carries it).
        Binding {
            target: drawer.contentItem.parent ? drawer.contentItem.parent.Accessible : null
            property: "name"
            value: "Meny"
        }
        width: Math.min(340, page.width * 0.85)
        height: page.Window.window ? page.Window.window.height : page.height
        onOpened: firstEntry.forceActiveFocus(Qt.TabFocusReason)

        Flickable {
            anchors.fill: parent
            contentHeight: drawerColumn.implicitHeight
            clip: true
            ColumnLayout {
                id: drawerColumn
                width: parent.width
                spacing: 0
                OfflineHint { offline: page.screen.offline }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: Theme.spacingXl
                    spacing: Theme.spacingXs
                    PlainLabel { text: "Plocktornet"; font.pixelSize: Theme.font3xl; font.bold: true }
                    PlainLabel {
                        visible: text.length > 0
                        text: page.screen.drawerName
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: page.screen.serverUrl
                        font.pixelSize: Theme.fontXs
                        color: Material.hintTextColor
                        elide: Text.ElideMiddle
                    }
                }
                MenuSeparator { Layout.fillWidth: true }
                DrawerEntry {
                    id: firstEntry
                    heading: "Mina fynd"
                    onChosen: page.screen.openFinds()
                }
                ItemDelegate {
                    id: salesGroup
                    Layout.fillWidth: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: "Sälj"
                    Accessible.description: "Lager, annonser & resultat"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: page.screen.salesExpanded = !page.screen.salesExpanded
                    contentItem: RowLayout {
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            PlainLabel { text: "Sälj"; font.pixelSize: Theme.fontMl }
                            PlainLabel {
                                text: "Lager, annonser & resultat"
                                font.pixelSize: Theme.fontXs
                                color: Material.hintTextColor
                            }
                        }
                        Icon { name: page.screen.salesExpanded ? "collapse" : "expand" }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: page.screen.salesExpanded
                    enabled: !page.screen.offline.active
                    spacing: 0
                    DrawerEntry {
                        indent: 16
                        heading: "Säljkö"
                        line: "Utkast & redo att publicera"
                        onChosen: page.screen.openSales("queue")
                    }
                    DrawerEntry {
                        indent: 16
                        heading: "Aktiva"
                        line: "Annonser som ligger ute"
                        onChosen: page.screen.openSales("active")
                    }
                    DrawerEntry {
                        indent: 16
                        heading: "Sålda"
                        line: "Avslutade försäljningar"
                        onChosen: page.screen.openSales("sold")
                    }
                    DrawerEntry {
                        indent: 16
                        heading: "Lager"
                        line: "Det som är avsett att säljas"
                        onChosen: page.screen.openSales("inventory")
                    }
                    DrawerEntry {
                        indent: 16
                        heading: "Statistik"
                        line: "Omsättning, kostnader & vinst"
                        onChosen: page.screen.openSalesStatistics()
                    }
                }
                DrawerEntry {
                    heading: "Boklistor"
                    enabled: !page.screen.offline.active
                    onChosen: page.screen.openBooklists()
                }
                MenuSeparator { Layout.fillWidth: true }
                DrawerEntry {
                    heading: "Inställningar"
                    onChosen: page.screen.openSettings()
                }
            }
        }
    }
}
