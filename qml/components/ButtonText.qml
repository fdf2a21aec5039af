import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T

// The content of a button or menu entry: its icon and its text drawn as written. The
// style's own label takes a text that looks like markup as markup, and a version or a
// name from the server in a label could fetch images or end the program.
Item {
    id: content
    required property T.AbstractButton control
    property color color: content.control.enabled ? content.control.Material.foreground
                                                  : content.control.Material.hintTextColor
    property bool centred: true
    property bool iconHidden: content.control.display === AbstractButton.TextOnly
    readonly property bool hasIcon: String(content.control.icon.source).length > 0
                                    || content.control.icon.name.length > 0

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    RowLayout {
        id: row
        width: Math.min(row.implicitWidth, content.width)
        height: content.height
        x: content.centred ? (content.width - row.width) / 2 : 0
        spacing: content.control.spacing
        IconLabel {
            visible: content.hasIcon && !content.iconHidden
            display: AbstractButton.IconOnly
            icon: content.control.icon
            color: content.color
        }
        PlainLabel {
            Layout.fillWidth: true
            visible: text.length > 0 && content.control.display !== AbstractButton.IconOnly
            text: content.control.text
            font: content.control.font
            color: content.color
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
