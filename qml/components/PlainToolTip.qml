import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A tooltip that draws its text as written: the style's own (and the attached one) take
// a name from the server that looks like markup as markup.
ToolTip {
    id: tip
    contentItem: PlainLabel {
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.Material.foreground
    }
}
