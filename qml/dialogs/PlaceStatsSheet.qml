import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// Purchases and sales per purchase place, in a sheet at the bottom that can be dragged
// higher (at most 92% of the window) or lower.
AppDialog {
    id: sheet
    readonly property real windowHeight: parent ? parent.height : 600
    property real share: 0.7

    anchors.centerIn: undefined
    width: Math.min(620, parent ? parent.width : 620)
    height: windowHeight * share
    x: parent ? (parent.width - width) / 2 : 0
    y: windowHeight - height
    topPadding: Theme.spacingXs
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    header: Item {
        implicitHeight: 28
        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 4
            radius: 2
            color: Theme.handle
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.SizeVerCursor
            property real startY: 0
            property real startShare: 0
            onPressed: (mouse) => {
                startY = mapToItem(null, 0, mouse.y).y
                startShare = sheet.share
            }
            onPositionChanged: (mouse) => {
                const moved = startY - mapToItem(null, 0, mouse.y).y
                sheet.share = Math.max(0.3, Math.min(0.92, startShare + moved / sheet.windowHeight))
            }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: Theme.spacingL

            PlainLabel {
                text: sheet.args.heading || ""
                font.pixelSize: Theme.fontXxl
                font.bold: true
            }
            PlainLabel {
                Layout.fillWidth: true
                text: sheet.args.note || ""
                wrapMode: Text.Wrap
                color: Material.hintTextColor
            }
            PlainLabel {
                Layout.fillWidth: true
                visible: text.length > 0
                text: sheet.args.emptyText || ""
                wrapMode: Text.Wrap
            }
            Repeater {
                model: sheet.args.cards || []
                delegate: Frame {
                    id: card
                    required property var modelData
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Grouping
                    Accessible.name: card.modelData.title
                    background: Rectangle {
                        radius: Theme.radiusL
                        color: Theme.pageSurface
                        border.color: Theme.divider
                    }
                    ColumnLayout {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: Theme.spacingXs
                        PlainLabel {
                            Layout.fillWidth: true
                            text: card.modelData.title
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        Repeater {
                            model: card.modelData.lines
                            delegate: PlainLabel {
                                required property string modelData
                                Layout.fillWidth: true
                                text: modelData
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }
    }
}
