import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property AppUpdateScreen screen

    heading: page.screen.title

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(640, page.width - 32)
            x: (page.width - width) / 2
            y: 24
            spacing: Theme.spacingXl

            Pane {
                Layout.fillWidth: true
                Material.elevation: 2
                padding: Theme.spacingXl

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: Theme.spacingM

                    PlainLabel {
                        text: page.screen.heading
                        font.pixelSize: Theme.fontXl
                        font.bold: true
                    }
                    PlainLabel {
                        id: statusLine
                        Layout.fillWidth: true
                        text: page.screen.status
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                    ProgressBar {
                        Layout.fillWidth: true
                        visible: page.screen.installing
                        indeterminate: page.screen.progressIndeterminate
                        value: page.screen.progress
                        Accessible.name: page.screen.status
                    }
                    Repeater {
                        model: page.screen.latestLines
                        delegate: PlainLabel {
                            required property string modelData
                            Layout.fillWidth: true
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Material.hintTextColor
                        }
                    }
                    TextArea {
                        Layout.fillWidth: true
                        visible: page.screen.fileLine.length > 0
                        text: page.screen.fileLine
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        padding: 0
                        topPadding: 0
                        bottomPadding: 0
                        topInset: 0
                        bottomInset: 0
                        background: null
                        font.pixelSize: statusLine.font.pixelSize
                        color: Material.hintTextColor
                        Accessible.name: text
                    }
                }
            }

            Button {
                id: checkButton
                Layout.alignment: Qt.AlignLeft
                text: "Sök efter uppdateringar nu"
                Accessible.name: text
                enabled: page.screen.canCheck
                onClicked: page.screen.check()
                contentItem: RowLayout {
                    spacing: Theme.spacingM
                    Item {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        Icon {
                            anchors.fill: parent
                            visible: !page.screen.checking
                            name: "restart"
                            color: checkButton.enabled ? Material.accent : Material.hintTextColor
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: Theme.controlHeightS
                            height: Theme.controlHeightS
                            padding: Theme.spacingXxs
                            visible: page.screen.checking
                            running: visible
                        }
                    }
                    PlainLabel {
                        text: checkButton.text
                        color: checkButton.enabled ? Material.accent : Material.hintTextColor
                    }
                }
            }

            Pane {
                Layout.fillWidth: true
                Material.elevation: 2
                padding: Theme.spacingXl

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: Theme.spacingM

                    PlainLabel {
                        text: page.screen.installHeading
                        font.pixelSize: Theme.fontXl
                        font.bold: true
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: page.screen.installText
                        wrapMode: Text.Wrap
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: page.screen.signatureNote
                        wrapMode: Text.Wrap
                        color: Material.hintTextColor
                    }
                    TextButton {
                        id: installButton
                        visible: page.screen.newer
                        text: page.screen.installLabel
                        Accessible.description: page.screen.installNote
                        highlighted: true
                        FocusRing { control: installButton }
                        enabled: !page.screen.installing
                        PlainToolTip {
                            visible: installButton.hovered && page.screen.installNote.length > 0
                            text: page.screen.installNote
                            delay: 600
                        }
                        onClicked: page.screen.install()
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        visible: page.screen.newer && page.screen.installNote.length > 0
                        text: page.screen.installNote
                        wrapMode: Text.Wrap
                        color: Material.hintTextColor
                    }
                }
            }
        }
    }
}
