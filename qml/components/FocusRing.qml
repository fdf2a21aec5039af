import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material

// A visible mark around a control that has the keyboard focus, for controls whose own
// look shows none (a highlighted button). Put it inside the control.
Rectangle {
    required property T.Control control
    parent: control
    anchors.fill: parent
    anchors.margins: 1
    radius: Theme.radiusXs
    color: "transparent"
    border.width: 2
    border.color: Material.foreground
    visible: control.visualFocus
}
