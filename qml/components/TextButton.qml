import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A button whose text may come from the server (a version, a name): drawn as written.
Button {
    id: button
    Accessible.name: text
    contentItem: ButtonText {
        control: button
        color: !button.enabled ? button.Material.hintTextColor
             : button.flat && button.highlighted ? button.Material.accentColor
             : button.highlighted ? button.Material.primaryHighlightedTextColor : button.Material.foreground
    }
}
