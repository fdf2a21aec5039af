import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// A multi-line text field with its label above it (the label is also its accessible
// name). It grows with its text from `minLines` to `maxLines` and scrolls beyond; the
// wheel scrolls it only where it has more text that way, else the page around it.
ColumnLayout {
    id: root
    property string label: ""
    property alias text: area.text
    property alias area: area
    property int minLines: 2
    property int maxLines: 5
    signal edited(string text)

    spacing: 0
    PlainLabel {
        text: root.label
        font.pixelSize: Theme.fontXs
        color: area.activeFocus ? Material.accent : Material.hintTextColor
    }
    FieldWheel { view: scroller }
    ScrollView {
        id: scroller
        Layout.fillWidth: true
        readonly property real lineHeight: area.font.pixelSize * 1.45
        readonly property real chrome: area.topPadding + area.bottomPadding
        Layout.preferredHeight: Math.max(root.minLines * lineHeight + chrome,
                                         Math.min(area.implicitHeight, root.maxLines * lineHeight + chrome))
        contentWidth: availableWidth
        TextArea {
            id: area
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            selectByMouse: true
            Accessible.name: root.label
            // Tab moves on, as in every other field; the text keeps no tab characters.
            Keys.onTabPressed: area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            // Every change, also from assistive technology, reaches the controller.
            onTextChanged: root.edited(text)
        }
    }
}
