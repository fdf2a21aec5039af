import QtQuick
import QtQuick.Controls

// A round tool button with a drawn icon; its tooltip is its accessible name.
ToolButton {
    id: button
    property string iconName: ""
    property string tip: ""
    property color iconColor: Theme.icon
    // Hidden from a press until the pointer leaves: the tooltip never covers the menu or
    // page the button opened.
    property bool tipDismissed: false

    Accessible.name: tip
    // Its own, not a row's "no hover" (the tooltip needs it).
    hoverEnabled: Qt.styleHints.useHoverEffects
    onPressedChanged: if (pressed) tipDismissed = true
    onHoveredChanged: if (!hovered) tipDismissed = false
    // `visible` is false once the page holding the button is no longer shown.
    PlainToolTip {
        visible: button.hovered && !button.tipDismissed && button.visible && button.tip.length > 0
        text: button.tip
        delay: 600
    }
    // Material's own focus mark is too faint to see on the app bar.
    FocusRing {
        control: button
        anchors.margins: 5
        radius: height / 2
        border.color: button.iconColor
    }
    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        Icon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: button.iconName
            color: button.enabled ? button.iconColor : Theme.iconDisabled
        }
    }
}
