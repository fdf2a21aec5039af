import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Plocktornet

Item {
    id: root
    required property Bootstrap bootstrap

    BusyIndicator {
        anchors.centerIn: parent
        running: root.bootstrap.busyShown && root.bootstrap.phase === Bootstrap.Loading
        visible: running
        Accessible.name: "Startar"
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        visible: root.bootstrap.phase === Bootstrap.Failed
        spacing: Theme.spacingXl

        PlainLabel {
            Layout.fillWidth: true
            text: root.bootstrap.errorText
            wrapMode: Text.Wrap
            color: Theme.error
        }
        Button {
            text: "Försök igen"
            Accessible.name: text
            onClicked: root.bootstrap.retry()
        }
    }

    ScreenStack {
        anchors.fill: parent
        visible: root.bootstrap.phase === Bootstrap.Ready
        navigator: root.bootstrap.navigator
    }
}
