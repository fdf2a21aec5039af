pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Plocktornet

// What the listing test gave: an optional bold first line, one line per detail and an
// optional closing message after a gap; all of it can be selected and copied. `icon`
// draws an icon beside the title.
AppDialog {
    id: dialog
    title: args.title || ""
    width: Math.min(560, parent ? parent.width - 32 : 560)
    initialFocus: closeButton

    header: RowLayout {
        spacing: Theme.spacingMl
        Item { implicitWidth: 14 }
        Icon {
            visible: (dialog.args.icon || "").length > 0
            name: dialog.args.icon || "check"
            color: Theme.success
            Layout.topMargin: Theme.spacing3xl
        }
        PlainLabel {
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacing3xl
            text: dialog.title
            elide: Text.ElideRight
            font.bold: true
            font.pixelSize: Theme.fontL
        }
        Item { implicitWidth: 14 }
    }

    ScrollView {
        id: scroll
        width: parent ? parent.width : implicitWidth
        implicitHeight: Math.min(body.implicitHeight, dialog.parent ? dialog.parent.height - 220 : 400)
        contentWidth: availableWidth
        ColumnLayout {
            id: body
            width: scroll.availableWidth
            spacing: Theme.spacingS
            DetailText {
                Layout.fillWidth: true
                Layout.bottomMargin: Theme.spacingS
                text: dialog.args.lead || ""
                font.bold: true
            }
            Repeater {
                model: dialog.args.lines || []
                delegate: DetailText {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                }
            }
            DetailText {
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacingMl
                text: dialog.args.message || ""
            }
        }
    }

    footer: DialogButtons {
        DialogButton {
            id: closeButton
            text: dialog.args.closeLabel || "Stäng"
            onClicked: dialog.accept()
        }
    }
}
