import QtQuick
import Plocktornet
import QtQuick.Controls.Material
import QtQuick.Layouts

// A text field with its label always visible above it (the label is also the
// field's accessible name); `hint` shows inside the empty field.
ColumnLayout {
    id: root
    property string label: ""
    property string hint: ""
    property alias text: field.text
    property alias field: field
    property bool password: false
    property bool obscured: true
    signal edited(string text)
    signal accepted()

    spacing: 0
    PlainLabel {
        text: root.label
        font.pixelSize: Theme.fontXs
        color: field.activeFocus ? Material.accent : Material.hintTextColor
    }
    FieldInput {
        id: field
        Layout.fillWidth: true
        placeholderText: root.hint
        Accessible.name: root.label
        echoMode: root.password && root.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        // Every change, not only key presses: text set by assistive technology
        // (screen readers, on-screen keyboards, dictation) must reach the controller.
        onTextChanged: root.edited(text)
        onAccepted: root.accepted()
    }
}
