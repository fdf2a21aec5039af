import QtQuick
import QtQuick.Controls
import Plocktornet
import QtQuick.Controls.Material
import QtQuick.Layouts

// What a page or list shows in place of its content: a progress circle while
// loading, the error text with a retry button, or the empty text.
Item {
    id: pane
    property bool loading: false
    property string errorText: ""
    property bool empty: false
    property string emptyText: ""
    property string retryLabel: "Försök igen"
    signal retry()

    readonly property bool active: loading || errorText.length > 0 || (empty && emptyText.length > 0)
    visible: active

    BusyIndicator {
        anchors.centerIn: parent
        running: pane.loading
        visible: pane.loading
        Accessible.name: "Laddar"
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        visible: !pane.loading
        spacing: 12
        PlainLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: pane.errorText.length > 0 ? pane.errorText : pane.emptyText
            color: pane.errorText.length > 0 ? "#b00020" : Material.hintTextColor
            wrapMode: Text.Wrap
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            visible: pane.errorText.length > 0
            text: pane.retryLabel
            Accessible.name: text
            onClicked: pane.retry()
        }
    }
}
