pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// "Välj frakt": the server's suggestions in its order; a row is chosen by click, Enter or
// Space and closes the dialog.
AppDialog {
    id: dialog
    title: "Välj frakt"
    readonly property ShippingChoiceForm form: args.controller
    width: Math.min(680, parent ? parent.width - 32 : 680)
    // The first suggestion takes it once made, so Enter picks it.
    initialFocus: cancelButton

    ScrollView {
        id: scroll
        width: parent ? parent.width : implicitWidth
        implicitHeight: Math.min(content.implicitHeight, dialog.parent ? Math.min(500, dialog.parent.height) - 180 : 320)
        contentWidth: availableWidth
        ColumnLayout {
            id: content
            width: scroll.availableWidth
            spacing: 0
            Rectangle {
                Layout.fillWidth: true
                Layout.bottomMargin: Theme.spacingM
                visible: dialog.form && dialog.form.message.length > 0
                implicitHeight: notice.implicitHeight + 20
                radius: Theme.radiusM
                color: Theme.hint
                PlainLabel {
                    id: notice
                    anchors.fill: parent
                    anchors.margins: Theme.spacingMl
                    text: dialog.form ? dialog.form.message : ""
                    wrapMode: Text.Wrap
                }
            }
            Repeater {
                id: rows
                model: dialog.form ? dialog.form.rows : null
                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string title
                    required property bool recommended
                    required property string recommendedText
                    required property string deliveryText
                    required property string restrictionsText
                    required property string priceText
                    required property string accessibleName
                    Layout.fillWidth: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: row.accessibleName
                    Component.onCompleted: if (row.index === 0) dialog.initialFocus = row
                    onClicked: {
                        dialog.form.choose(row.index)
                        dialog.accept()
                    }
                    contentItem: ColumnLayout {
                        spacing: 0
                        MenuSeparator {
                            Layout.fillWidth: true
                            visible: row.index > 0
                            topPadding: 0
                            bottomPadding: Theme.spacingM
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.spacingL
                            Icon {
                                Layout.alignment: Qt.AlignTop
                                // Only the recommended row is marked; the others keep the room.
                                name: row.recommended ? "star" : ""
                                color: Theme.favorite
                                size: 22
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: Theme.spacingXxs
                                PlainLabel { Layout.fillWidth: true; text: row.title; wrapMode: Text.Wrap; font.weight: Font.DemiBold }
                                PlainLabel {
                                    Layout.fillWidth: true
                                    visible: text.length > 0
                                    text: row.recommendedText
                                    color: Theme.success
                                    wrapMode: Text.Wrap
                                }
                                PlainLabel { Layout.fillWidth: true; visible: text.length > 0; text: row.deliveryText; wrapMode: Text.Wrap }
                                PlainLabel {
                                    Layout.fillWidth: true
                                    visible: text.length > 0
                                    text: row.restrictionsText
                                    color: Material.hintTextColor
                                    wrapMode: Text.Wrap
                                }
                            }
                            PlainLabel { Layout.alignment: Qt.AlignTop; text: row.priceText; font.bold: true }
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtons {
        DialogButton {
            text: "Fraktkalkylator"
            onClicked: dialog.form.openCalculator()
        }
        DialogButton {
            id: cancelButton
            text: "Avbryt"
            onClicked: dialog.reject()
        }
    }
}
