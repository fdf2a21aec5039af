import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// The package's weight and measures and the shipping chosen for them. Any change of a
// measure forgets the choice (the editor does it).
ColumnLayout {
    id: root
    required property SaleDraftScreen screen
    readonly property saleDraftFields fields: root.screen.fields
    spacing: Theme.spacingL

    // A measure: a decimal field with its unit after it.
    component MeasureField: RowLayout {
        id: measure
        property alias label: entry.label
        property alias text: entry.text
        property string unit: ""
        signal edited(string text)
        spacing: Theme.spacingS
        LabeledField {
            id: entry
            Layout.fillWidth: true
            field.inputMethodHints: Qt.ImhFormattedNumbersOnly
            onEdited: (text) => measure.edited(text)
        }
        PlainLabel { text: measure.unit; Layout.alignment: Qt.AlignBottom; bottomPadding: Theme.spacingL }
    }

    DetailText {
        Layout.fillWidth: true
        secondary: true
        text: root.screen.shippingIntro
    }
    GridLayout {
        Layout.fillWidth: true
        columns: root.width >= 600 ? 4 : 2
        columnSpacing: Theme.spacingL
        rowSpacing: Theme.spacingM
        MeasureField {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: "Vikt inkl. emballage"
            unit: "g"
            text: root.fields.packageWeight
            onEdited: (text) => root.screen.setField("tradera_package_weight_g", text)
        }
        MeasureField {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: "Längd"
            unit: "cm"
            text: root.fields.packageLength
            onEdited: (text) => root.screen.setField("tradera_package_length_cm", text)
        }
        MeasureField {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: "Bredd"
            unit: "cm"
            text: root.fields.packageWidth
            onEdited: (text) => root.screen.setField("tradera_package_width_cm", text)
        }
        MeasureField {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: "Höjd"
            unit: "cm"
            text: root.fields.packageHeight
            onEdited: (text) => root.screen.setField("tradera_package_height_cm", text)
        }
    }
    BusyButton {
        text: "Hämta fraktförslag"
        busy: root.screen.fetchingShipping
        enabled: !root.screen.fetchingShipping
        onClicked: root.screen.pickShippingSuggestion()
    }
    DetailCard {
        Layout.fillWidth: true
        visible: root.screen.shippingLine.length > 0
        padding: Theme.spacingM
        leftPadding: Theme.spacingXl
        tint: Theme.jobSurface
        RowLayout {
            width: parent.width
            spacing: Theme.spacingL
            PlainLabel {
                Layout.fillWidth: true
                text: root.screen.shippingLine
                wrapMode: Text.Wrap
                font.weight: Font.DemiBold
            }
            // Not disabled while a fetch runs; the editor ignores a press then.
            Button {
                text: "Byt"
                flat: true
                Accessible.name: text
                onClicked: root.screen.pickShippingSuggestion()
            }
        }
    }
}
