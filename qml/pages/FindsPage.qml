pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property FindsScreen screen
    readonly property bool selecting: page.screen.selectionMode

    heading: page.screen.title
    leadingShown: page.selecting
    focus: true

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5) {
            page.screen.refresh()
            event.accepted = true
        } else if (event.matches(StandardKey.Find)) {
            page.openSearch()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape && page.selecting) {
            // Like "Avsluta flerval": the selection goes first, the page stays.
            page.screen.leaveSelectionMode()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape && page.screen.searchOpen) {
            page.closeSearch()
            event.accepted = true
        }
    }
    function openSearch() {
        page.screen.openSearch()
        search.focusField()
    }
    function closeSearch() {
        page.screen.closeSearch()
        list.forceActiveFocus()
    }
    Component.onCompleted: list.forceActiveFocus()

    leading: IconButton {
        iconName: "close"
        iconColor: Theme.onDark
        tip: "Avsluta flerval"
        onClicked: page.screen.leaveSelectionMode()
    }

    actions: [
        IconButton {
            visible: !page.selecting
            iconName: "search"
            iconColor: Theme.onDark
            tip: "Sök"
            enabled: page.screen.menuEnabled
            onClicked: page.openSearch()
        },
        Item {
            visible: !page.selecting
            width: menuButton.width
            height: menuButton.height
            IconButton {
                id: menuButton
                iconName: page.screen.menuIcon
                iconColor: Theme.onDark
                tip: "Mina fynd"
                enabled: page.screen.menuEnabled
                onClicked: menu.open()
            }
            Rectangle {
                visible: page.screen.filtersSet
                width: 8
                height: 8
                radius: Theme.radiusXs
                color: Theme.filtersSet
                x: menuButton.width - 14
                y: 10
            }
            AppMenu {
                id: menu
                y: menuButton.height
                MenuItem { text: "Filter"; Accessible.name: text; onTriggered: page.screen.handleMenu("filters") }
                MenuItem {
                    text: "Fynd per inköpsplats"
                    Accessible.name: text
                    onTriggered: page.screen.handleMenu("stats")
                }
                MenuItem {
                    text: "Papperskorgen"
                    Accessible.name: text
                    enabled: !page.screen.offline.active
                    onTriggered: page.screen.handleMenu("trash")
                }
                MenuSeparator {}
                MenuItem {
                    text: "Exportera CSV…"
                    Accessible.name: text
                    enabled: !page.screen.exporting
                    onTriggered: page.screen.handleMenu("export")
                }
            }
        },
        Item {
            visible: page.selecting
            width: editButton.width
            height: editButton.height
            OfflineHint { offline: page.screen.offline }
            IconButton {
                id: editButton
                iconName: "edit"
                iconColor: Theme.onDark
                tip: "Ändra valda…"
                enabled: !page.screen.editing && !page.screen.trashing && !page.screen.offline.active
                opacity: page.screen.editing ? 0 : 1
                onClicked: page.screen.editSelected()
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: Theme.controlHeightS
                height: Theme.controlHeightS
                padding: 0
                running: page.screen.editing
                visible: running
                Material.accent: Theme.onDark
            }
        },
        Item {
            visible: page.selecting
            width: trashButton.width
            height: trashButton.height
            OfflineHint { offline: page.screen.offline }
            IconButton {
                id: trashButton
                iconName: "trash"
                iconColor: Theme.onDark
                tip: "Flytta valda till papperskorgen"
                enabled: !page.screen.trashing && !page.screen.editing && !page.screen.offline.active
                opacity: page.screen.trashing ? 0 : 1
                onClicked: page.screen.trashSelected()
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 28
                height: 28
                padding: 0
                running: page.screen.trashing
                visible: running
                Material.accent: Theme.onDark
            }
        }
    ]

    SearchBar {
        id: search
        anchors.left: parent.left
        anchors.right: parent.right
        // Under the offline banner, whose height counts its margins.
        y: offlineBanner.visible ? offlineBanner.height + 16 : 0
        visible: page.screen.searchOpen
        z: 1
        text: page.screen.query
        onEdited: (text) => page.screen.query = text
        onAccepted: list.forceActiveFocus()
        onClosed: page.closeSearch()
    }

    StatePane {
        id: state
        anchors.fill: parent
        anchors.topMargin: search.visible ? search.y + search.height : 0
        status: page.screen.status
        errorText: page.screen.errorText
        emptyText: page.screen.emptyText
        iconName: page.screen.emptyIcon
        actionText: page.screen.emptyAction
        onAction: page.screen.runEmptyAction()
    }

    PullToRefresh {
        flickable: list
        onRefresh: page.screen.refresh()
    }

    OfflineBanner {
        id: offlineBanner
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.spacingM
        offline: page.screen.offline
    }

    ListView {
        id: list
        anchors.fill: parent
        anchors.topMargin: search.visible ? search.y + search.height
                                          : (offlineBanner.visible ? offlineBanner.height + 8 : 0)
        // Kept while a reload runs, so the place in the list stays.
        visible: !state.active
        model: page.screen.rows
        clip: true
        spacing: Theme.spacingM
        topMargin: Theme.spacingM
        bottomMargin: Theme.spacingM
        activeFocusOnTab: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string publicId
            required property string title
            required property bool favorite
            required property string multiChip
            required property string summary
            required property string categoryLine
            required property string placeLine
            required property string purchaseLine
            required property bool selected

            width: ListView.view.width - 24
            x: 12
            focusPolicy: Qt.NoFocus
            highlighted: ListView.isCurrentItem && list.activeFocus
            Accessible.name: title
            Accessible.description: [summary, categoryLine, placeLine, purchaseLine].filter(t => t.length > 0).join(", ")
            Accessible.selectable: page.selecting
            Accessible.selected: selected

            // The current row has the keyboard: Space selects, Enter opens.
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Space) {
                    page.screen.toggleSelected(row.publicId)
                    event.accepted = true
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    page.screen.activate(row.publicId)
                    event.accepted = true
                }
            }

            background: Rectangle {
                radius: Theme.radiusL
                color: row.selected ? Theme.selected : (row.highlighted ? Theme.highlighted : Theme.surface)
                border.color: row.highlighted ? Material.accent : Theme.divider
                border.width: 1
            }

            // Ctrl+click and long press select; a plain click opens (or selects in a selection).
            MouseArea {
                anchors.fill: parent
                onClicked: (mouse) => {
                    list.currentIndex = row.index
                    if (mouse.modifiers & Qt.ControlModifier)
                        page.screen.toggleSelected(row.publicId)
                    else
                        page.screen.activate(row.publicId)
                }
                onPressAndHold: {
                    list.currentIndex = row.index
                    page.screen.toggleSelected(row.publicId)
                }
            }

            contentItem: RowLayout {
                spacing: Theme.spacingL
                FindThumbnail {
                    Layout.preferredWidth: 72
                    Layout.preferredHeight: 72
                    Layout.alignment: Qt.AlignTop
                    client: page.screen.client
                    publicId: row.publicId
                    radius: Theme.radiusM
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXxs
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingS
                        Icon {
                            visible: row.favorite
                            name: "star"
                            color: Theme.favorite
                            size: 18
                            Layout.alignment: Qt.AlignTop
                            Accessible.role: Accessible.Graphic
                            Accessible.name: "Favorit"
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: row.title
                            font.pixelSize: Theme.fontL
                            font.bold: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            visible: row.multiChip.length > 0
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: chipText.implicitWidth + 16
                            implicitHeight: chipText.implicitHeight + 6
                            radius: height / 2
                            color: Theme.accentSurface
                            PlainLabel {
                                id: chipText
                                anchors.centerIn: parent
                                text: row.multiChip
                                font.pixelSize: Theme.fontXs
                            }
                        }
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: row.summary
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Material.hintTextColor
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: row.categoryLine
                        elide: Text.ElideRight
                        font.pixelSize: Theme.fontS
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        visible: row.placeLine.length > 0
                        spacing: Theme.spacingXs
                        Icon { name: "place"; size: 16; color: Material.hintTextColor }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: row.placeLine
                            elide: Text.ElideRight
                            font.pixelSize: Theme.fontS
                        }
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: row.purchaseLine
                        elide: Text.ElideRight
                        font.pixelSize: Theme.fontS
                        color: Material.accent
                    }
                }
                Item {
                    Layout.preferredWidth: Theme.controlHeightL
                    Layout.preferredHeight: Theme.controlHeightL
                    Icon {
                        anchors.centerIn: parent
                        visible: !page.selecting
                        name: "forward"
                        color: Material.hintTextColor
                    }
                    CheckBox {
                        anchors.centerIn: parent
                        visible: page.selecting
                        focusPolicy: Qt.NoFocus
                        // A real check box for screen readers; the selection decides its state.
                        checked: row.selected
                        nextCheckState: () => checkState
                        Accessible.name: row.title
                        Accessible.checkable: true
                        Accessible.checked: row.selected
                        onClicked: page.screen.toggleSelected(row.publicId)
                    }
                }
            }
        }
    }
}
