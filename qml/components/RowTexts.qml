import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// The texts of a list row: a title and up to two detail lines.
ColumnLayout {
    id: texts
    property string title: ""
    property string subtitle: ""
    property string detail: ""
    property int titleLines: 1
    spacing: Theme.spacingXxs
    PlainLabel {
        Layout.fillWidth: true
        text: texts.title
        font.pixelSize: Theme.fontL
        wrapMode: Text.Wrap
        maximumLineCount: texts.titleLines
        elide: Text.ElideRight
    }
    PlainLabel {
        Layout.fillWidth: true
        visible: text.length > 0
        text: texts.subtitle
        color: Material.hintTextColor
        elide: Text.ElideRight
    }
    PlainLabel {
        Layout.fillWidth: true
        visible: text.length > 0
        text: texts.detail
        color: Material.hintTextColor
        elide: Text.ElideRight
    }
}
