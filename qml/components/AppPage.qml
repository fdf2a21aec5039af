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
    // The navigator of the screen stack that shows the page; its back arrow goes back.
    property StackNavigator navigator: null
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
        const target = page.firstControl()
        if (page.within(target, page))
            target.forceActiveFocus(Qt.TabFocusReason)
    }
    // The content's first control, else the app bar's (the back arrow).
    function firstControl() {
        const next = body.nextItemInFocusChain(true)
        return page.within(next, body) ? next : page.nextItemInFocusChain(true)
    }
    StackView.onActivated: Qt.callLater(page.focusFirstControl)

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: Theme.onDark
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: page.canGoBack || page.leadingShown ? 4 : 16
            anchors.rightMargin: Theme.spacingXs
            spacing: Theme.spacingXs
            Row {
                id: leadingRow
                visible: page.leadingShown
            }
            IconButton {
                visible: page.canGoBack && !page.leadingShown
                iconName: "back"
                iconColor: Theme.onDark
                tip: "Tillbaka"
                onClicked: page.navigator.back()
            }
            PlainLabel {
                Layout.fillWidth: true
                text: page.heading
                font.pixelSize: Theme.fontXxl
                elide: Text.ElideRight
                color: Theme.onDark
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
