import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property SalesStatisticsScreen screen
    heading: page.screen.title
    focus: true

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5) {
            page.screen.refresh()
            event.accepted = true
        }
    }

    actions: IconButton {
        iconName: "refresh"
        iconColor: Theme.onDark
        tip: "Uppdatera"
        onClicked: page.screen.refresh()
    }

    StatePane {
        id: state
        anchors.fill: parent
        status: page.screen.status
        errorText: page.screen.errorText
        iconName: "error"
        offersRetry: true
        onRetry: page.screen.refresh()
    }

    PullToRefresh {
        flickable: list
        onRefresh: page.screen.refresh()
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !state.active
        model: page.screen.cards
        clip: true
        spacing: Theme.spacingM
        topMargin: Theme.spacingM
        bottomMargin: Theme.spacingXl
        // Short lists can be pulled down all the same.
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: entry
            required property string kind
            required property string icon
            required property string title
            required property string value
            required property string subtitle
            readonly property bool isHeading: entry.kind === "heading"

            x: 16
            width: ListView.view.width - 32
            implicitHeight: entry.isHeading ? headingLabel.implicitHeight + 12 : card.implicitHeight

            // The heading's role sits on an item of its own: a label keeps its text role.
            Item {
                id: headingItem
                visible: entry.isHeading
                anchors.fill: parent
                Accessible.role: Accessible.Heading
                Accessible.name: entry.title
                PlainLabel {
                    id: headingLabel
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    text: entry.title
                    font.pixelSize: Theme.fontXl
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                }
            }

            SettingsCard {
                id: card
                visible: !entry.isHeading
                width: parent.width
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXl
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        name: entry.icon
                        size: 28
                        color: entry.kind === "note" ? Theme.notice : Material.primary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingXxs
                        PlainLabel {
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: entry.title
                            font.pixelSize: entry.kind === "note" ? Theme.fontM : Theme.fontMl
                            color: entry.kind === "note" ? Material.foreground : Material.hintTextColor
                            wrapMode: Text.Wrap
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: entry.value
                            font.pixelSize: Theme.font4xl
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: entry.subtitle
                            font.pixelSize: Theme.fontS
                            color: Material.hintTextColor
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }

        footer: Item {
            width: list.width
            height: exportButton.implicitHeight + 24
            BusyButton {
                id: exportButton
                anchors.centerIn: parent
                text: "Exportera försäljning…"
                busy: page.screen.exporting
                enabled: !page.screen.exporting
                onClicked: page.screen.exportSales()
            }
        }
    }
}
