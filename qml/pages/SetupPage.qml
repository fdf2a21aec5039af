import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property SetupScreen screen
    property bool advancedOpen: false

    heading: page.screen.title

    Component.onCompleted: usernameField.field.forceActiveFocus()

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
            spacing: Theme.spacingL

            PlainLabel {
                text: "Plocktornet"
                font.pixelSize: 30
                font.bold: true
            }
            PlainLabel {
                Layout.fillWidth: true
                text: page.screen.introText
                wrapMode: Text.Wrap
            }
            RowLayout {
                spacing: Theme.spacingL
                Icon {
                    name: page.screen.encrypted ? "lock" : "lock-open"
                    color: page.screen.encrypted ? Theme.icon : Theme.error
                    Layout.alignment: Qt.AlignVCenter
                }
                ColumnLayout {
                    spacing: 0
                    PlainLabel { text: page.screen.connectionLabel; font.bold: true }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: page.screen.serverUrl
                        elide: Text.ElideMiddle
                        color: Material.hintTextColor
                    }
                }
            }
            LabeledField {
                id: usernameField
                Layout.fillWidth: true
                label: "Användarnamn"
                text: page.screen.username
                onEdited: (text) => page.screen.username = text
                onAccepted: passwordField.field.forceActiveFocus()
            }
            RowLayout {
                Layout.fillWidth: true
                LabeledField {
                    id: passwordField
                    Layout.fillWidth: true
                    label: "Lösenord"
                    password: true
                    obscured: page.screen.obscurePassword
                    text: page.screen.password
                    onEdited: (text) => page.screen.password = text
                    onAccepted: if (!page.screen.busy) page.screen.login()
                }
                IconButton {
                    Layout.alignment: Qt.AlignBottom
                    iconName: page.screen.obscurePassword ? "eye" : "eye-off"
                    tip: page.screen.obscurePassword ? "Visa lösenord" : "Dölj lösenord"
                    onClicked: page.screen.toggleObscurePassword()
                }
            }
            PlainLabel {
                Layout.fillWidth: true
                visible: page.screen.errorText.length > 0
                text: page.screen.errorText
                color: Theme.error
                wrapMode: Text.Wrap
            }
            TextButton {
                id: loginButton
                Layout.fillWidth: true
                text: page.screen.loginLabel
                Accessible.name: text
                highlighted: true
                FocusRing { control: loginButton }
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
                    spacing: Theme.spacingM
                    Icon { name: "key"; color: Material.accent; Layout.preferredWidth: 20; Layout.preferredHeight: 20 }
                    PlainLabel { text: "Aktivera nytt konto"; color: Material.accent }
                }
                onClicked: page.screen.activate()
            }
            ItemDelegate {
                id: advancedHeader
                Layout.fillWidth: true
                focusPolicy: Qt.StrongFocus
                Accessible.name: "Avancerat"
                onClicked: page.advancedOpen = !page.advancedOpen
                contentItem: RowLayout {
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingXxs
                        PlainLabel { text: "Avancerat"; font.bold: true }
                        PlainLabel {
                            text: "Ändra serveradress endast vid felsökning"
                            color: Material.hintTextColor
                            font.pixelSize: Theme.fontS
                        }
                    }
                    Icon { name: page.advancedOpen ? "collapse" : "expand" }
                }
            }
            LabeledField {
                id: serverField
                Layout.fillWidth: true
                visible: page.advancedOpen
                label: "Serveradress"
                hint: page.screen.serverHint
                text: page.screen.serverUrl
                onEdited: (text) => page.screen.serverUrl = text
                onAccepted: if (!page.screen.busy) page.screen.login()
            }
        }
    }
}
