import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// "Ändra valda…": each box ticked changes that field of every selected find; the rest stay.
AppDialog {
    id: dialog
    readonly property FindsBulkEditForm form: args.controller
    title: dialog.form ? dialog.form.heading : ""
    initialFocus: placeBox

    function proceed() {
        if (dialog.form.canAccept)
            dialog.accept()
    }

    ColumnLayout {
        width: parent ? parent.width : implicitWidth
        spacing: Theme.spacingXs
        CheckBox {
            id: placeBox
            text: "Ändra inköpsplats"
            Accessible.name: text
            checked: dialog.form ? dialog.form.placeTicked : false
            onToggled: dialog.form.placeTicked = checked
        }
        LabeledField {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacing4xl
            enabled: dialog.form ? dialog.form.placeTicked : false
            label: "Inköpsplats / butik"
            text: dialog.form ? dialog.form.placeName : ""
            onEdited: (text) => dialog.form.placeName = text
            onAccepted: dialog.proceed()
        }
        LabeledField {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacing4xl
            enabled: dialog.form ? dialog.form.placeTicked : false
            label: "Adress (frivilligt)"
            text: dialog.form ? dialog.form.placeAddress : ""
            onEdited: (text) => dialog.form.placeAddress = text
            onAccepted: dialog.proceed()
        }
        CheckBox {
            text: "Ändra fyndstatus"
            Accessible.name: text
            checked: dialog.form ? dialog.form.stateTicked : false
            onToggled: dialog.form.stateTicked = checked
        }
        AppComboBox {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacing4xl
            enabled: dialog.form ? dialog.form.stateTicked : false
            model: dialog.form ? dialog.form.stateOptions : []
            currentIndex: dialog.form ? dialog.form.stateIndex : 0
            Accessible.name: "Fyndstatus"
            onActivated: (index) => dialog.form.stateIndex = index
        }
        CheckBox {
            text: "Ändra favorit"
            Accessible.name: text
            checked: dialog.form ? dialog.form.favoriteTicked : false
            onToggled: dialog.form.favoriteTicked = checked
        }
        Switch {
            Layout.leftMargin: Theme.spacing4xl
            enabled: dialog.form ? dialog.form.favoriteTicked : false
            text: "Favorit"
            Accessible.name: text
            checked: dialog.form ? dialog.form.favorite : false
            onToggled: dialog.form.favorite = checked
        }
    }

    footer: DialogButtons {
        DialogButton {
            text: "Avbryt"
            onClicked: dialog.reject()
        }
        DialogButton {
            text: "Ändra"
            enabled: dialog.form ? dialog.form.canAccept : false
            onClicked: dialog.proceed()
        }
    }
}
