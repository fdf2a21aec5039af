import QtQuick

// A list inside the find detail's scrolling page that makes delegates only for the part on
// screen or near it. This item is as tall as the whole list; the view it holds (`view`, a
// ListView or GridView among its children) is only as tall as the page's window onto it
// and follows the page's scrolling, so the view creates and reuses delegates as a list of
// its own would.
Item {
    id: lazy
    // The page's scrolling flickable.
    required property Flickable page
    required property Flickable view
    // How far above and below the page's window delegates are made.
    property real margin: 300

    implicitHeight: view.contentHeight
    // Where this item starts in the page's content, kept as the page scrolls and lays out.
    property real startY: 0
    function place() {
        lazy.startY = lazy.mapToItem(lazy.page.contentItem, 0, 0).y
    }
    Connections {
        target: lazy.page
        function onContentYChanged() { lazy.place() }
        function onContentHeightChanged() { lazy.place() }
        function onHeightChanged() { lazy.place() }
    }
    onYChanged: place()
    Component.onCompleted: place()

    readonly property real windowHeight: Math.min(height, page.height + 2 * margin)
    readonly property real windowTop: Math.max(0, Math.min(page.contentY - startY - margin, height - windowHeight))

    Binding { target: lazy.view; property: "interactive"; value: false }
    Binding { target: lazy.view; property: "cacheBuffer"; value: 0 }
    Binding { target: lazy.view; property: "width"; value: lazy.width }
    Binding { target: lazy.view; property: "y"; value: lazy.windowTop }
    Binding { target: lazy.view; property: "height"; value: lazy.windowHeight }
    Binding { target: lazy.view; property: "contentY"; value: lazy.view.originY + lazy.windowTop }
}
