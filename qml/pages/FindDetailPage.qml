import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// One find: photos, the quick check, scouting, deep analysis, place and economy.
AppPage {
    id: page
    required property FindDetailScreen screen
    heading: page.screen.title

    readonly property bool serverActions: !page.screen.offline.active

    actions: [
        Item {
            visible: page.screen.hasFind
            width: starButton.width
            height: starButton.height
            OfflineHint { offline: page.screen.offline }
            IconButton {
                id: starButton
                iconName: page.screen.favorite ? "star" : "star-outline"
                iconColor: Theme.onDark
                tip: page.screen.favoriteTip
                enabled: !page.screen.saving && page.serverActions
                onClicked: page.screen.toggleFavorite()
            }
        },
        IconButton {
            iconName: "restart"
            iconColor: Theme.onDark
            tip: "Uppdatera"
            onClicked: page.screen.reload()
        },
        Item {
            width: moreButton.width
            height: moreButton.height
            OfflineHint { offline: page.screen.offline }
            IconButton {
                id: moreButton
                iconName: "more"
                iconColor: Theme.onDark
                tip: "Fler val"
                enabled: page.serverActions
                onClicked: moreMenu.open()
                AppMenu {
                    id: moreMenu
                    y: moreButton.height
                    MenuItem {
                        text: "Ta bort fynd"
                        Accessible.name: text
                        onTriggered: page.screen.trash()
                    }
                }
            }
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
        emptyText: page.screen.noFindText
        offersRetry: true
        onRetry: page.screen.reload()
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
            OfflineHint { offline: page.screen.offline }

            Item { implicitHeight: 4 }
            OfflineBanner { Layout.fillWidth: true; offline: page.screen.offline }
            DetailPhotoStrip {
                Layout.fillWidth: true
                enabled: page.serverActions
                screen: page.screen
                flickable: scroll.contentItem
            }

            // The quick check while it waits, runs or has failed.
            DetailCard {
                id: quickCard
                readonly property quickJobSection job: page.screen.quickJob
                visible: job.visible
                Layout.fillWidth: true
                tint: job.failed ? Theme.errorSurface : Theme.jobSurface
                RowLayout {
                    width: parent.width
                    spacing: Theme.spacingL
                    BusyIndicator {
                        visible: quickCard.job.busy
                        running: visible
                        implicitWidth: 24
                        implicitHeight: 24
                        padding: 0
                    }
                    Icon { visible: quickCard.job.failed; name: "error"; color: Theme.error; size: 22 }
                    DetailText { Layout.fillWidth: true; text: quickCard.job.text }
                }
            }

            DetailText {
                Layout.fillWidth: true
                text: page.screen.headline
                font.pixelSize: 24
                font.weight: Font.DemiBold
            }
            DetailText { Layout.fillWidth: true; text: page.screen.categoryLine; secondary: true }
            DetailText { Layout.fillWidth: true; text: page.screen.multiObjectLine; font.weight: Font.Bold }
            DetailText {
                Layout.fillWidth: true
                text: page.screen.verdictLine
                font.pixelSize: Theme.fontXxl
                font.weight: Font.Bold
            }
            DetailText { Layout.fillWidth: true; text: page.screen.quickSummary }
            DetailRunCard {
                visible: page.screen.quickSummary.length > 0
                Layout.fillWidth: true
                info: page.screen.quickRun
            }
            DetailText { Layout.fillWidth: true; text: page.screen.estimateLine }
            DetailText { Layout.fillWidth: true; text: page.screen.askingLine }

            DetailPlaceCard { Layout.fillWidth: true; enabled: page.serverActions; screen: page.screen }
            DetailScouting {
                Layout.fillWidth: true
                enabled: page.serverActions
                screen: page.screen
                flickable: scroll.contentItem
            }
            DetailDeepSection {
                Layout.fillWidth: true
                enabled: page.serverActions
                screen: page.screen
                flickable: scroll.contentItem
            }
            DetailSaleCard {
                visible: page.screen.saleVisible
                Layout.fillWidth: true
                enabled: page.serverActions
                screen: page.screen
            }
            DetailWorkshopCard {
                visible: page.screen.workshopVisible
                Layout.fillWidth: true
                enabled: page.serverActions
                screen: page.screen
            }
            Item { implicitHeight: 16 }
        }
    }
}
