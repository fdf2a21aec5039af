import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property TrashScreen screen
    heading: page.screen.title

    StatePane {
        id: state
        anchors.fill: parent
        status: page.screen.status
        errorText: page.screen.errorText
        emptyText: page.screen.emptyText
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !state.active
        model: page.screen.rows
        clip: true
        spacing: Theme.spacingM
        bottomMargin: Theme.spacingM
        activeFocusOnTab: false
        ScrollBar.vertical: ScrollBar {}

        header: Item {
            width: list.width
            height: emptyButton.implicitHeight + 16
            Button {
                id: emptyButton
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacingL
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                enabled: !page.screen.busy
                text: "Töm papperskorgen"
                Accessible.name: text
                icon.source: "image://icon/delete-forever"
                onClicked: page.screen.empty()
            }
        }

        delegate: ItemDelegate {
            id: row
            required property string publicId
            required property string title
            required property string deletedLine
            width: ListView.view.width - 24
            x: 12
            focusPolicy: Qt.NoFocus
            Accessible.name: title
            Accessible.description: deletedLine
            background: Rectangle {
                radius: Theme.radiusL
                color: Theme.surface
                border.color: Theme.divider
            }
            contentItem: RowLayout {
                spacing: Theme.spacingL
                FindThumbnail {
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                    client: page.screen.client
                    publicId: row.publicId
                    radius: Theme.radiusM
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXxs
                    PlainLabel {
                        Layout.fillWidth: true
                        text: row.title
                        font.pixelSize: Theme.fontL
                        elide: Text.ElideRight
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: row.deletedLine
                        color: Material.hintTextColor
                        elide: Text.ElideRight
                    }
                }
                IconButton {
                    id: more
                    iconName: "more"
                    tip: "Åtgärder för " + row.title
                    enabled: !page.screen.busy
                    onClicked: actions.open()
                    AppMenu {
                        id: actions
                        y: more.height
                        MenuItem { text: "Återställ"; Accessible.name: text; onTriggered: page.screen.restore(row.publicId) }
                        MenuItem {
                            text: "Radera permanent"
                            Accessible.name: text
                            onTriggered: page.screen.remove(row.publicId)
                        }
                    }
                }
            }
        }
    }
}
