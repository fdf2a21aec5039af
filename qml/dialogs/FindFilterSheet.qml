import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// The finds list's filter sheet, at the bottom of the window. It edits a working copy;
// "Visa fynd" hands it back, any other way out drops it.
AppDialog {
    id: sheet
    readonly property FindFilterForm form: args.controller
    readonly property DayPicker picker: form.picker

    anchors.centerIn: undefined
    width: Math.min(560, parent ? parent.width : 560)
    height: Math.min(implicitHeight, parent ? parent.height - keyboardHeight - 24 : implicitHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - keyboardHeight : 0
    readonly property real keyboardHeight: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    initialFocus: categoryFilter.control
    // Its name for screen readers; the heading is drawn inside, where it scrolls.
    title: "Filtrera Mina fynd"
    header: null

    component FilterBox: ColumnLayout {
        id: box
        property string label
        property var options: []
        property int index: 0
        property alias control: combo
        signal chosen(int index)
        Layout.fillWidth: true
        spacing: 0
        PlainLabel {
            text: box.label
            font.pixelSize: Theme.fontXs
            color: combo.activeFocus ? Material.accent : Material.hintTextColor
        }
        AppComboBox {
            id: combo
            Layout.fillWidth: true
            model: box.options
            currentIndex: box.index
            Accessible.name: box.label
            onActivated: (i) => box.chosen(i)
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: parent.width
            spacing: Theme.spacingMl

            PlainLabel {
                text: "Filtrera Mina fynd"
                font.pixelSize: Theme.fontXxl
                font.bold: true
            }
            FilterBox {
                id: categoryFilter
                label: "Kategori"
                options: sheet.form.categoryOptions
                index: sheet.form.categoryIndex
                onChosen: (i) => sheet.form.categoryIndex = i
            }
            FilterBox {
                label: "Inköpsplats"
                options: sheet.form.placeOptions
                index: sheet.form.placeIndex
                onChosen: (i) => sheet.form.placeIndex = i
            }
            FilterBox {
                label: "AI-rekommendation"
                options: sheet.form.verdictOptions
                index: sheet.form.verdictIndex
                onChosen: (i) => sheet.form.verdictIndex = i
            }
            FilterBox {
                label: "Fyndstatus"
                options: sheet.form.purchaseOptions
                index: sheet.form.purchaseIndex
                onChosen: (i) => sheet.form.purchaseIndex = i
            }
            RowLayout {
                spacing: Theme.spacingM
                Icon { name: "star"; color: Theme.favorite; size: 20 }
                Switch {
                    text: "Bara favoriter"
                    Accessible.name: text
                    checked: sheet.form.favoritesOnly
                    onToggled: sheet.form.favoritesOnly = checked
                }
            }
            MenuSeparator { Layout.fillWidth: true }
            PlainLabel { text: "Datum"; font.bold: true }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingL
                TextButton {
                    Layout.fillWidth: true
                    flat: true
                    text: sheet.form.fromText
                    Accessible.name: text
                    icon.source: "image://icon/calendar"
                    onClicked: sheet.form.pickFrom()
                }
                TextButton {
                    Layout.fillWidth: true
                    flat: true
                    text: sheet.form.toText
                    Accessible.name: text
                    icon.source: "image://icon/calendar"
                    onClicked: sheet.form.pickTo()
                }
            }
        }
    }

    footer: RowLayout {
        spacing: Theme.spacingM
        Button {
            Layout.leftMargin: Theme.spacingXl
            Layout.bottomMargin: Theme.spacingM
            flat: true
            text: "Rensa"
            Accessible.name: text
            onClicked: sheet.form.clear()
        }
        Item { Layout.fillWidth: true }
        Button {
            Layout.rightMargin: Theme.spacingXl
            Layout.bottomMargin: Theme.spacingM
            highlighted: true
            text: "Visa fynd"
            Accessible.name: text
            onClicked: sheet.accept()
        }
    }

    // The calendar for one date; cancelling it changes nothing. A dialog, so screen readers
    // name it by its heading; the heading is drawn inside.
    Dialog {
        id: calendar
        title: sheet.picker.heading
        header: null
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: 340
        onClosed: sheet.picker.cancel()
        onOpened: monthLabel.forceActiveFocus()

        Connections {
            target: sheet.picker
            function onChanged() {
                if (sheet.picker.open && !calendar.visible)
                    calendar.open()
                else if (!sheet.picker.open && calendar.visible)
                    calendar.close()
            }
        }

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: Theme.spacingXs
            PlainLabel {
                text: sheet.picker.heading
                font.pixelSize: Theme.fontXs
                color: Material.hintTextColor
            }
            RowLayout {
                Layout.fillWidth: true
                IconButton {
                    iconName: "previous"
                    tip: "Föregående månad"
                    enabled: sheet.picker.canGoBack
                    onClicked: sheet.picker.previousMonth()
                }
                PlainLabel {
                    id: monthLabel
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: sheet.picker.monthTitle
                    font.bold: true
                    Accessible.name: text
                    activeFocusOnTab: true
                    Keys.onLeftPressed: sheet.picker.previousMonth()
                    Keys.onRightPressed: sheet.picker.nextMonth()
                }
                IconButton {
                    iconName: "forward"
                    tip: "Nästa månad"
                    enabled: sheet.picker.canGoForward
                    onClicked: sheet.picker.nextMonth()
                }
            }
            DayOfWeekRow {
                Layout.fillWidth: true
                locale: Qt.locale("sv_SE")
            }
            MonthGrid {
                id: grid
                Layout.fillWidth: true
                Layout.preferredHeight: 6 * 40
                locale: Qt.locale("sv_SE")
                month: sheet.picker.month
                year: sheet.picker.year
                delegate: ToolButton {
                    required property var model
                    implicitHeight: Theme.controlHeightL
                    readonly property bool inMonth: model.month === grid.month
                    // (reading `current` and `open` re-evaluates these when the picker starts)
                    readonly property bool current: sheet.picker.current.valueOf() !== 0
                                                    && sheet.picker.isCurrentDay(model.year, model.month, model.day)
                    text: model.day
                    visible: inMonth
                    enabled: inMonth && sheet.picker.open && sheet.picker.selectableDay(model.year, model.month, model.day)
                    focusPolicy: Qt.StrongFocus
                    highlighted: current
                    Accessible.name: model.day + " " + sheet.picker.monthTitle
                    onClicked: sheet.picker.chooseDay(model.year, model.month, model.day)
                }
            }
            Button {
                Layout.alignment: Qt.AlignRight
                flat: true
                text: "Avbryt"
                Accessible.name: text
                onClicked: calendar.close()
            }
        }
    }
}
