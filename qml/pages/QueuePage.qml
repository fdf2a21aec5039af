import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property QueueScreen screen

    heading: page.screen.title

    actions: [
        IconButton {
            iconName: "add"
            iconColor: Theme.onDark
            tip: page.screen.addLabel
            enabled: !page.screen.importing
            onClicked: page.screen.addFromImages()
        }
    ]

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => page.screen.addDropped(drop.urls)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PlainLabel {
            Layout.fillWidth: true
            visible: page.screen.runError.length > 0
            text: page.screen.runError
            wrapMode: Text.Wrap
            color: Theme.error
            padding: Theme.spacingL
            background: Rectangle { color: Theme.errorSurface }
        }
        PlainLabel {
            Layout.fillWidth: true
            visible: page.screen.progressText.length > 0
            text: page.screen.progressText
            padding: Theme.spacingL
            background: Rectangle { color: Theme.hint }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            StatePane {
                id: state
                anchors.fill: parent
                status: page.screen.status
                emptyText: page.screen.emptyText
            }

            ListView {
                id: list
                anchors.fill: parent
                anchors.margins: Theme.spacingXl
                visible: !state.active
                model: page.screen.rows
                spacing: Theme.spacingMl
                clip: true
                keyNavigationEnabled: true
                ScrollBar.vertical: ScrollBar {}
                footer: Item { width: 1; height: 88 }

                delegate: ItemDelegate {
                    id: card
                    required property var model
                    width: ListView.view.width
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: model.title
                    Accessible.description: [model.subtitle, model.detail, model.price, model.photoText]
                        .filter(t => t.length > 0).join(", ")
                    background: Rectangle {
                        radius: Theme.radiusL
                        color: Theme.surface
                        border.color: card.activeFocus ? Material.accent : Theme.cardBorder
                    }
                    contentItem: RowLayout {
                        spacing: Theme.spacingL
                        Rectangle {
                            Layout.preferredWidth: 62
                            Layout.preferredHeight: 62
                            Layout.alignment: Qt.AlignTop
                            radius: Theme.radiusM
                            color: Theme.placeholderStrong
                            Accessible.role: Accessible.Graphic
                            Accessible.name: card.model.photoName
                            Image {
                                id: photo
                                anchors.fill: parent
                                source: card.model.photo
                                fillMode: Image.PreserveAspectCrop
                                sourceSize: Qt.size(124, 124)
                                asynchronous: true
                            }
                            // Rounds the photo's corners: a ring in the card's colour whose
                            // inner edge is the 8-unit rounded square.
                            Rectangle {
                                x: -4
                                y: -4
                                width: parent.width + 8
                                height: parent.height + 8
                                radius: Theme.radiusL
                                color: "transparent"
                                border.width: 4
                                border.color: Theme.surface
                                visible: photo.status === Image.Ready
                            }
                            Icon {
                                anchors.centerIn: parent
                                visible: photo.status !== Image.Ready
                                name: card.model.photoState === "missing" ? "image-missing" : "image-broken"
                                color: Theme.textMuted
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: Theme.spacingXxs
                            PlainLabel {
                                Layout.fillWidth: true
                                text: card.model.title
                                font.pixelSize: Theme.fontL
                                elide: Text.ElideRight
                            }
                            PlainLabel {
                                Layout.fillWidth: true
                                text: card.model.subtitle
                                color: Material.hintTextColor
                                elide: Text.ElideRight
                            }
                            PlainLabel {
                                Layout.fillWidth: true
                                text: card.model.detail
                                color: card.model.hasError ? Theme.error : Material.hintTextColor
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                visible: card.model.sending
                                PlainLabel { text: card.model.photoText; font.pixelSize: Theme.fontXs }
                                ProgressBar {
                                    Layout.fillWidth: true
                                    from: 0
                                    to: 1
                                    value: card.model.fraction
                                    Accessible.name: card.model.photoText
                                }
                            }
                            Button {
                                text: "Ta bort ur kön"
                                flat: true
                                Accessible.name: text
                                enabled: card.model.removable
                                onClicked: page.screen.removeEntry(card.model.localId)
                            }
                        }
                        PlainLabel {
                            Layout.alignment: Qt.AlignTop
                            visible: text.length > 0
                            text: card.model.price
                            font.bold: true
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spacingXl
        spacing: Theme.spacingL
        TextButton {
            text: page.screen.addLabel
            Accessible.name: text
            enabled: !page.screen.importing
            onClicked: page.screen.addFromImages()
        }
        RoundButton {
            id: syncButton
            text: page.screen.syncLabel
            Accessible.name: text
            enabled: !page.screen.syncing
            highlighted: true
            FocusRing { control: syncButton; radius: height / 2 }
            radius: Theme.radiusXxl
            leftPadding: Theme.spacingXxl
            rightPadding: Theme.spacingXxl
            icon.width: 20
            contentItem: RowLayout {
                spacing: Theme.spacingM
                Icon { name: "sync"; color: Theme.onDark; implicitWidth: 20; implicitHeight: 20 }
                PlainLabel { text: syncButton.text; color: Theme.onDark; font.bold: true }
            }
            onClicked: page.screen.syncNow()
        }
    }
}
