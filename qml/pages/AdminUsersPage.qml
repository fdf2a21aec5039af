pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property AdminUsersScreen screen
    heading: page.screen.title
    actions: IconButton {
        iconName: "refresh"
        iconColor: Theme.onDark
        tip: "Uppdatera"
        onClicked: page.screen.reload()
    }

    StatePane {
        id: state
        anchors.fill: parent
        status: page.screen.status
        errorText: page.screen.errorText
        offersRetry: true
        onRetry: page.screen.reload()
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !state.active
        model: page.screen.rows
        bottomMargin: Theme.fabClearance
        delegate: ColumnLayout {
            id: user
            required property int index
            required property string key
            required property string badge
            required property string title
            required property string subtitle
            required property string detail
            required property var menu
            width: list.width
            spacing: 0
            MenuSeparator { Layout.fillWidth: true; visible: user.index > 0; padding: 0 }
            ListRow {
                Layout.fillWidth: true
                title: user.title
                subtitle: user.subtitle
                detail: user.detail
                hoverEnabled: false
                leading: Rectangle {
                    width: 40
                    height: 40
                    radius: 20
                    color: Theme.member
                    PlainLabel {
                        anchors.centerIn: parent
                        text: user.badge
                        font.pixelSize: Theme.fontXl
                        font.bold: true
                    }
                }
                trailing: IconButton {
                    iconName: "more"
                    tip: "Åtgärder för " + user.title
                    onClicked: userMenu.open()
                    AppMenu {
                        id: userMenu
                        Repeater {
                            model: user.menu
                            delegate: MenuItem {
                                id: entry
                                required property string modelData
                                text: modelData
                                contentItem: ButtonText { control: entry; centred: false }
                                Accessible.name: text
                                onTriggered: page.screen.choose(user.key, modelData)
                            }
                        }
                    }
                }
            }
        }
    }

    RoundButton {
        id: newUserButton
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spacingXxl
        highlighted: true
        FocusRing { control: newUserButton; radius: height / 2 }
        text: "Ny användare"
        icon.source: Theme.iconUrl("person-add", Theme.onDark)
        radius: Theme.radiusXxl
        padding: Theme.spacingXl
        Accessible.name: text
        onClicked: page.screen.createMember()
    }
}
