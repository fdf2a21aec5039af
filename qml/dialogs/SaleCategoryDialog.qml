pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// "Sök Tradera-kategori": a word search over the marketplace's categories; choosing a
// found category answers. Nothing is searched until asked.
AppDialog {
    id: dialog
    readonly property TraderaCategorySearch search: args.controller
    title: "Sök Tradera-kategori"
    width: Math.min(620, parent ? parent.width - 32 : 620)
    height: Math.min(480, parent ? parent.height - 32 : 480)
    initialFocus: queryField.field

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingM
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingL
            LabeledField {
                id: queryField
                Layout.fillWidth: true
                label: "Sökord"
                hint: "t.ex. Rörstrand mugg"
                text: dialog.search.query
                onEdited: (text) => dialog.search.query = text
                onAccepted: dialog.search.runSearch()
            }
            BusyButton {
                Layout.alignment: Qt.AlignBottom
                text: "Sök"
                busy: dialog.search.searching
                enabled: !dialog.search.searching
                onClicked: dialog.search.runSearch()
            }
        }
        PlainLabel {
            Layout.fillWidth: true
            visible: text.length > 0
            text: dialog.search.errorText
            color: Theme.error
            wrapMode: Text.Wrap
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            PlainLabel {
                anchors.centerIn: parent
                width: parent.width
                visible: dialog.search.results.count === 0
                horizontalAlignment: Text.AlignHCenter
                text: dialog.search.emptyText
                color: Material.hintTextColor
                wrapMode: Text.Wrap
            }
            ScrollView {
                id: scroll
                anchors.fill: parent
                visible: dialog.search.results.count > 0
                contentWidth: availableWidth
                clip: true
                Column {
                    width: scroll.availableWidth
                    Repeater {
                        model: dialog.search.results
                        delegate: ListRow {
                            required property int index
                            required property string name
                            required property string path
                            width: scroll.availableWidth
                            focusPolicy: Qt.StrongFocus
                            title: name
                            subtitle: path
                            onClicked: if (dialog.search.choose(index)) dialog.accept()
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtons {
        DialogButton {
            text: "Stäng"
            onClicked: dialog.reject()
        }
    }
}
