pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The app's drop-down list over a list of texts. Each entry shows its text as it is:
// the default entries would take "&" as a keyboard mnemonic ("Retro & Vintage").
ComboBox {
    id: box

    // The open list is announced by the drop-down's own name.
    Binding {
        target: box.popup.contentItem && box.popup.contentItem.parent ? box.popup.contentItem.parent.Accessible : null
        property: "name"
        value: box.displayText
    }

    delegate: MenuItem {
        id: entry
        required property int index
        required property string modelData
        width: ListView.view ? ListView.view.width : implicitWidth
        text: modelData
        highlighted: box.highlightedIndex === index
        hoverEnabled: box.hoverEnabled
        Accessible.name: modelData
        contentItem: Label {
            text: entry.modelData
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: box.currentIndex === entry.index ? box.Material.accent : box.Material.foreground
        }
    }
}
