import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

Page {
    id: page
    required property SetupScreen screen
    property bool advancedOpen: false

    header: ToolBar {
        Material.background: Material.primary
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: page.screen.title
            font.pixelSize: 20
            color: "white"
        }
    }

    Component.onCompleted: usernameField.forceActiveFocus()

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(520, page.width - 32)
            x: (page.width - width) / 2
            y: 24
            spacing: 12

            Label {
                text: "Plocktornet"
                font.pixelSize: 30
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                text: page.screen.introText
                wrapMode: Text.Wrap
            }
            RowLayout {
                spacing: 12
                Icon { name: "lock"; Layout.alignment: Qt.AlignVCenter }
                ColumnLayout {
                    spacing: 0
                    Label { text: "Säker server"; font.bold: true }
                    Label {
                        Layout.fillWidth: true
                        text: page.screen.serverUrl
                        elide: Text.ElideMiddle
                        color: Material.hintTextColor
                    }
                }
            }
            TextField {
                id: usernameField
                Layout.fillWidth: true
                placeholderText: "Användarnamn"
                Accessible.name: placeholderText
                text: page.screen.username
                onTextEdited: page.screen.username = text
                onAccepted: passwordField.forceActiveFocus()
                KeyNavigation.tab: passwordField
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: passwordField
                    Layout.fillWidth: true
                    placeholderText: "Lösenord"
                    Accessible.name: placeholderText
                    echoMode: page.screen.obscurePassword ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "•"
                    text: page.screen.password
                    onTextEdited: page.screen.password = text
                    onAccepted: if (!page.screen.busy) page.screen.login()
                }
                IconButton {
                    iconName: page.screen.obscurePassword ? "eye" : "eye-off"
                    tip: page.screen.obscurePassword ? "Visa lösenord" : "Dölj lösenord"
                    onClicked: page.screen.toggleObscurePassword()
                }
            }
            Label {
                Layout.fillWidth: true
                visible: page.screen.errorText.length > 0
                text: page.screen.errorText
                color: "#b00020"
                wrapMode: Text.Wrap
            }
            Button {
                Layout.fillWidth: true
                text: page.screen.loginLabel
                Accessible.name: text
                highlighted: true
                enabled: !page.screen.busy
                onClicked: page.screen.login()
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                flat: true
                enabled: !page.screen.busy
                text: "Aktivera nytt konto"
                Accessible.name: text
                contentItem: RowLayout {
                    spacing: 8
                    Icon { name: "key"; color: Material.accent; Layout.preferredWidth: 20; Layout.preferredHeight: 20 }
                    Label { text: "Aktivera nytt konto"; color: Material.accent; font.capitalization: Font.AllUppercase }
                }
                onClicked: page.screen.activate()
            }
            ItemDelegate {
                id: advancedHeader
                Layout.fillWidth: true
                Accessible.name: "Avancerat"
                onClicked: page.advancedOpen = !page.advancedOpen
                contentItem: RowLayout {
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: "Avancerat"; font.bold: true }
                        Label {
                            text: "Ändra serveradress endast vid felsökning"
                            color: Material.hintTextColor
                            font.pixelSize: 13
                        }
                    }
                    Icon { name: page.advancedOpen ? "collapse" : "expand" }
                }
            }
            TextField {
                id: serverField
                Layout.fillWidth: true
                visible: page.advancedOpen
                placeholderText: "Serveradress"
                Accessible.name: placeholderText
                Accessible.description: page.screen.serverHint
                ToolTip.visible: activeFocus && text.length === 0
                ToolTip.text: page.screen.serverHint
                text: page.screen.serverUrl
                onTextEdited: page.screen.serverUrl = text
                onAccepted: if (!page.screen.busy) page.screen.login()
            }
            Label {
                visible: page.advancedOpen
                text: "Standard: " + page.screen.serverHint
                color: Material.hintTextColor
                font.pixelSize: 12
            }
        }
    }
}
