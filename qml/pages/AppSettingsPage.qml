import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property AppSettingsScreen screen
    heading: page.screen.title

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 0

            SettingsEntryRow {
                Layout.fillWidth: true
                iconName: "person"
                title: page.screen.userName
                subtitle: page.screen.userLine
                opens: false
            }
            SettingsEntryRow {
                Layout.fillWidth: true
                iconName: page.screen.serverIcon
                iconColor: Theme.toneColor(page.screen.serverIconTone)
                title: "Plocktorn-server"
                subtitle: page.screen.serverUrl
                detail: page.screen.serverStatusText
                onClicked: page.screen.openServerStatus()
            }
            SettingsEntryRow {
                Layout.fillWidth: true
                iconName: "wallet"
                title: "Mitt AI-saldo"
                subtitle: page.screen.creditText
                onClicked: page.screen.openCredit()
            }
            MenuSeparator { Layout.fillWidth: true; visible: page.screen.showsAdmin }
            SettingsEntryRow {
                Layout.fillWidth: true
                visible: page.screen.showsAdmin
                iconName: "people"
                title: "Användare"
                subtitle: "Skapa medlemskonton, aktiveringskoder och spärra konton"
                onClicked: page.screen.openUsers()
            }
            SettingsEntryRow {
                Layout.fillWidth: true
                visible: page.screen.showsAdmin
                iconName: "stats"
                title: "AI & kostnad"
                subtitle: page.screen.budgetSubtitle
                onClicked: page.screen.openBudget()
            }
            MenuSeparator { Layout.fillWidth: true }
            SettingsEntryRow {
                Layout.fillWidth: true
                iconName: "store"
                title: "Tradera"
                subtitle: "Koppla konto och kontrollera Tradera-integrationen"
                onClicked: page.screen.openTradera()
            }
            MenuSeparator { Layout.fillWidth: true }
            SettingsEntryRow {
                Layout.fillWidth: true
                iconName: "update"
                title: "Appuppdatering"
                subtitle: "Sök efter och installera nya Windows-versioner"
                onClicked: page.screen.openAppUpdate()
            }
            MenuSeparator { Layout.fillWidth: true }
            SettingsEntryRow {
                Layout.fillWidth: true
                iconName: "info"
                title: "Plocktornet"
                subtitle: "Konton med admin/ägarrättigheter utses endast lokalt i Driftnaven."
                opens: false
            }
            MenuSeparator { Layout.fillWidth: true }
            BusyButton {
                Layout.margins: Theme.spacingXl
                Layout.topMargin: Theme.spacingM
                text: page.screen.signOutLabel
                icon.source: Theme.iconUrl("person", Theme.icon)
                busy: page.screen.signingOut
                enabled: !page.screen.signingOut
                onClicked: page.screen.signOut()
            }
        }
    }
}
