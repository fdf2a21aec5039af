import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Plocktornet

ApplicationWindow {
    id: window
    required property PlocktornApp app

    width: 1280
    height: 720
    // Shown once the boot has something to show, so its first frame is the decided page.
    visible: app.revealed
    title: app.title
    Material.theme: Material.Light
    // Button texts are the app's own words: shown as written, never in capitals.
    font.capitalization: Font.MixedCase

    Loader {
        id: bootLoader
        anchors.fill: parent
        // A new boot view for every reload: nothing of the old screens survives.
        function load() {
            bootLoader.setSource("BootView.qml", { bootstrap: window.app.bootstrap })
        }
        Component.onCompleted: bootLoader.load()
        Connections {
            target: window.app
            function onReloaded() {
                bootLoader.active = false
                bootLoader.load()
                bootLoader.active = true
            }
        }
    }

    DialogHost {
        service: window.app.dialogs
        popupParent: Overlay.overlay
    }

    FileDialogHost {
        service: window.app.files
    }

    Snackbar {
        id: snackbar
        service: window.app.messages
    }
}
