import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// A search field under the app bar. Every change of the text goes out (also from assistive
// technology); Escape or the close button empty and close it.
Pane {
    id: bar
    property alias text: field.text
    property string label: "Sök"
    signal edited(string text)
    signal closed()
    signal accepted()

    function focusField() {
        field.forceActiveFocus(Qt.ShortcutFocusReason)
        field.selectAll()
    }

    padding: Theme.spacingXs
    leftPadding: Theme.spacingXl
    Material.elevation: 1
    background: Rectangle {
        color: Theme.surface
        border.color: Theme.divider
    }
    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacingM
        Icon { name: "search"; size: 22; color: Material.hintTextColor }
        TextField {
            id: field
            Layout.fillWidth: true
            placeholderText: bar.label
            Accessible.name: bar.label
            onTextChanged: bar.edited(text)
            onAccepted: bar.accepted()
            Keys.onEscapePressed: (event) => {
                bar.closed()
                event.accepted = true
            }
        }
        IconButton {
            iconName: "close"
            tip: "Stäng sökningen"
            onClicked: bar.closed()
        }
    }
}
