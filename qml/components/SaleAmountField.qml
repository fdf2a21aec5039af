import QtQuick
import QtQuick.Layouts
import Plocktornet

// An amount in kronor: a labelled field for a decimal number with "kr" after it.
RowLayout {
    id: root
    property alias label: entry.label
    property alias text: entry.text
    property alias field: entry.field
    signal edited(string text)
    signal accepted()
    spacing: Theme.spacingS
    LabeledField {
        id: entry
        Layout.fillWidth: true
        field.inputMethodHints: Qt.ImhFormattedNumbersOnly
        onEdited: (text) => root.edited(text)
        onAccepted: root.accepted()
    }
    PlainLabel { text: "kr"; Layout.alignment: Qt.AlignBottom; bottomPadding: Theme.spacingL }
}
