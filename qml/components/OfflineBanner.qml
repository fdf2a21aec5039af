import QtQuick
import QtQuick.Layouts
import Plocktornet

// Over kept finds while the server cannot be reached: when they were kept, and the
// wake action where Wake-on-LAN is set up on this device.
Rectangle {
    id: banner
    required property OfflineStatus offline
    visible: banner.offline.active
    implicitHeight: row.implicitHeight + 16
    radius: Theme.radiusL
    color: Theme.offlineSurface
    border.color: Theme.cardBorder

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingLx
        anchors.rightMargin: Theme.spacingMl
        anchors.topMargin: Theme.spacingM
        anchors.bottomMargin: Theme.spacingM
        spacing: Theme.spacingMl
        Icon {
            Layout.alignment: Qt.AlignVCenter
            name: "cloud-off"
            color: Theme.failure
            size: 22
        }
        PlainLabel {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: banner.offline.bannerText
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        BusyButton {
            visible: banner.offline.canWake
            text: banner.offline.wakeLabel
            busy: banner.offline.waking
            enabled: !banner.offline.waking
            onClicked: banner.offline.wake()
        }
    }
}
