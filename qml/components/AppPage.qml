import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// A screen's page: the app bar with the back arrow (on every screen above the first),
// the title and the page's own actions on the right.
Page {
    id: page
    property string heading: ""
    // Tool buttons (IconButton) shown at the right of the app bar.
    default property alias content: body.data
    property alias actions: actionRow.data
    // Shown in place of the back arrow while `leadingShown` (a close button of a selection).
    property alias leading: leadingRow.data
    property bool leadingShown: false
    readonly property bool canGoBack: StackView.index > 0
    // Screen readers name the page by its title when it opens.
    Accessible.name: page.heading

    // A page that is shown gives the focus to its first control, unless it holds the
    // focus already (a page may choose its own).
    function holdsFocus() { return page.within(page.Window.activeFocusItem, page) }
    function within(item, ancestor) {
        for (; item; item = item.parent) {
            if (item === ancestor)
                return true
        }
        return false
    }
    function focusFirstControl() {
        if (!page.visible || page.holdsFocus())
            return
        // The content's first control, else the app bar's (the back arrow).
        let first = body.nextItemInFocusChain(true)
        if (!page.within(first, body))
            first = page.nextItemInFocusChain(true)
        if (page.within(first, page))
            first.forceActiveFocus(Qt.TabFocusReason)
    }
    StackView.onActivated: Qt.callLater(page.focusFirstControl)

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: page.canGoBack || page.leadingShown ? 4 : 16
            anchors.rightMargin: 4
            spacing: 4
            Row {
                id: leadingRow
                visible: page.leadingShown
            }
            IconButton {
                visible: page.canGoBack && !page.leadingShown
                iconName: "back"
                iconColor: "white"
                tip: "Tillbaka"
                onClicked: page.StackView.view.navigator.back()
            }
            PlainLabel {
                Layout.fillWidth: true
                text: page.heading
                font.pixelSize: 20
                elide: Text.ElideRight
                color: "white"
            }
            Row {
                id: actionRow
                spacing: 0
            }
        }
    }

    Item {
        id: body
        anchors.fill: parent
    }
}
