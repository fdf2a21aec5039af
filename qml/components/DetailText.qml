import QtQuick
import QtQuick.Controls.Material

// Page text that can be selected and copied; screen readers read it as plain text.
TextEdit {
    id: label
    property bool secondary: false
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: secondary ? Material.hintTextColor : Material.foreground
    selectionColor: Material.accent
    selectedTextColor: Theme.onDark
    font.pixelSize: Theme.fontM
    visible: text.length > 0
    activeFocusOnPress: true
    activeFocusOnTab: false
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.readOnly: true
}
