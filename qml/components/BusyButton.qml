import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A button whose action can run for a while: while `busy` a small spinner stands in
// place of its icon (the page disables it and changes its text).
Button {
    id: button
    property bool busy: false

    Accessible.name: text
    contentItem: RowLayout {
        spacing: button.spacing
        BusyIndicator {
            objectName: "busySpinner"
            visible: button.busy
            running: button.busy
            padding: 0
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Accessible.ignored: true
        }
        ButtonText {
            Layout.fillWidth: true
            control: button
            iconHidden: button.busy || button.display === AbstractButton.TextOnly
            color: !button.enabled ? button.Material.hintTextColor
                 : button.highlighted ? button.Material.primaryHighlightedTextColor : button.Material.foreground
        }
    }
}
