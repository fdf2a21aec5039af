pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property SalesQueueScreen screen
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
        emptyText: page.screen.emptyText
        iconName: state.failed ? "error" : ""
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
            required property string key
            required property string publicId
            required property string title
            required property string subtitle

            width: ListView.view.width - 24
            x: 12
            focusPolicy: Qt.NoFocus
            highlighted: ListView.isCurrentItem && list.activeFocus
            Accessible.name: row.title
            Accessible.description: row.subtitle
            // The current row has the keyboard: Enter and Space open it.
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    page.screen.activate(row.key)
                    event.accepted = true
                }
            }
            onClicked: {
                list.currentIndex = row.index
                page.screen.activate(row.key)
            }

            background: Rectangle {
                radius: Theme.radiusL
                color: row.down ? Theme.pressed : (row.highlighted ? Theme.highlighted : Theme.surface)
                border.color: row.highlighted ? Material.accent : Theme.divider
                border.width: 1
            }

            contentItem: RowLayout {
                spacing: Theme.spacingL
                FindThumbnail {
                    Layout.preferredWidth: 62
                    Layout.preferredHeight: 62
                    client: page.screen.client
                    publicId: row.publicId
                    radius: Theme.radiusM
                }
                RowTexts {
                    Layout.fillWidth: true
                    title: row.title
                    subtitle: row.subtitle
                    titleLines: 2
                }
                Icon {
                    name: "chevron"
                    color: Material.hintTextColor
                }
            }
        }
    }
}
