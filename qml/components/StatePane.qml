import QtQuick
import QtQuick.Controls
import Plocktornet
import QtQuick.Controls.Material
import QtQuick.Layouts

// What a loading screen shows in place of its content, by its status: a progress circle
// while loading, the failure's text, or the empty text. Whether a failure offers a retry
// is the screen's switch.
Item {
    id: pane
    property int status: LoadStatus.Ready
    property string errorText: ""
    property string emptyText: ""
    // A symbol above the text (a failure's or the empty list's).
    property string iconName: ""
    property bool offersRetry: false
    property string retryLabel: "Försök igen"
    // A button under the empty text, when there is something to do about it.
    property string actionText: ""
    signal retry()
    signal action()

    readonly property bool active: status !== LoadStatus.Ready
    readonly property bool failed: status === LoadStatus.Failed
    visible: active

    BusyIndicator {
        anchors.centerIn: parent
        running: pane.status === LoadStatus.Loading
        visible: running
        Accessible.name: "Laddar"
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        visible: pane.failed || pane.status === LoadStatus.Empty
        spacing: Theme.spacingL
        Icon {
            Layout.alignment: Qt.AlignHCenter
            visible: pane.iconName.length > 0
            name: pane.iconName
            size: 48
            color: pane.failed ? Theme.error : Material.hintTextColor
        }
        PlainLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: pane.failed ? pane.errorText : pane.emptyText
            color: pane.failed ? Theme.error : Material.hintTextColor
            wrapMode: Text.Wrap
        }
        TextButton {
            Layout.alignment: Qt.AlignHCenter
            visible: pane.failed && pane.offersRetry
            text: pane.retryLabel
            Accessible.name: text
            onClicked: pane.retry()
        }
        TextButton {
            Layout.alignment: Qt.AlignHCenter
            visible: !pane.failed && pane.actionText.length > 0
            text: pane.actionText
            Accessible.name: text
            onClicked: pane.action()
        }
    }
}
