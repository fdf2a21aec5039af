pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Plocktornet

// The full-window gallery page over downloaded pictures. Left and Right step through
// the pictures, Escape closes.
Page {
    id: page
    required property GalleryScreen screen
    // Given by the screen stack like every page; the gallery closes through its screen.
    property StackNavigator navigator: null

    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: screen.empty ? screen.emptyText : screen.itemTitle
    background: Rectangle { color: Theme.viewer }

    Keys.onLeftPressed: screen.go(-1)
    Keys.onRightPressed: screen.go(1)
    Keys.onEscapePressed: (event) => {
        screen.close()
        event.accepted = true
    }

    PlainLabel {
        anchors.centerIn: parent
        visible: page.screen.empty
        text: page.screen.emptyText
        color: Theme.onDark
    }

    ListView {
        id: pager
        anchors.fill: parent
        visible: !page.screen.empty
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        boundsBehavior: Flickable.StopAtBounds
        interactive: page.screen.swipeEnabled
        keyNavigationEnabled: false // the page's keys step through the pictures
        cacheBuffer: width
        model: page.screen.count
        delegate: ZoomableImage {
            required property int index
            objectName: "zoomable" + index
            width: pager.width
            height: pager.height
            gallery: page.screen
            itemIndex: index
        }

        function pageAt(x) { return Math.round(x / Math.max(1, width)) }
        onMovementEnded: page.screen.settle(pageAt(contentX))
        onWidthChanged: positionViewAtIndex(page.screen.index, ListView.Beginning)
        Component.onCompleted: positionViewAtIndex(page.screen.index, ListView.Beginning)

        NumberAnimation {
            id: move
            target: pager
            property: "contentX"
            duration: 220
            easing.type: Easing.OutCubic
            property int goal: 0
            onFinished: page.screen.settle(goal)
        }
        Connections {
            target: page.screen
            function onPageRequested(goal) {
                move.stop()
                move.goal = goal
                move.from = pager.contentX
                move.to = goal * pager.width
                move.start()
            }
        }
    }

    // Top bar: close, title and counter.
    Row {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.spacingM }
        spacing: Theme.spacingXs
        ToolButton {
            id: closeButton
            icon.source: "image://plocktorn/icon/close"
            icon.color: Theme.onDark
            focusPolicy: Qt.TabFocus
            Accessible.name: "Stäng"
            ToolTip.visible: hovered || visualFocus
            ToolTip.text: "Stäng"
            ToolTip.delay: 600
            onClicked: page.screen.close()
        }
        Column {
            anchors.verticalCenter: closeButton.verticalCenter
            width: parent.width - closeButton.width - parent.spacing
            PlainLabel {
                width: parent.width
                text: page.screen.itemTitle
                color: Theme.onDark
                font.pixelSize: 17
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            PlainLabel {
                text: page.screen.counterText
                color: Theme.viewerText
            }
        }
    }

    RoundButton {
        anchors { left: parent.left; leftMargin: Theme.spacingM; verticalCenter: parent.verticalCenter }
        visible: page.screen.previousVisible
        icon.source: "image://plocktorn/icon/previous"
        icon.color: Theme.onDark
        Material.background: Theme.viewerButton
        focusPolicy: Qt.TabFocus
        Accessible.name: "Föregående bild"
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: "Föregående bild"
        ToolTip.delay: 600
        onClicked: page.screen.go(-1)
    }
    RoundButton {
        anchors { right: parent.right; rightMargin: Theme.spacingM; verticalCenter: parent.verticalCenter }
        visible: page.screen.nextVisible
        icon.source: "image://plocktorn/icon/next"
        icon.color: Theme.onDark
        Material.background: Theme.viewerButton
        focusPolicy: Qt.TabFocus
        Accessible.name: "Nästa bild"
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: "Nästa bild"
        ToolTip.delay: 600
        onClicked: page.screen.go(1)
    }

    // Bottom panel: caption and the strip of all pictures; gone while zoomed.
    Column {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom
                  leftMargin: Theme.spacingXl; rightMargin: Theme.spacingXl; bottomMargin: Theme.spacingLx }
        spacing: Theme.spacingMl
        visible: !page.screen.empty
        enabled: page.screen.panelShown
        opacity: page.screen.panelShown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }

        Rectangle {
            width: parent.width
            height: captionText.implicitHeight + 20
            visible: page.screen.captionVisible
            radius: Theme.radiusL
            color: Theme.viewerBar
            PlainLabel {
                id: captionText
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: Theme.spacingL }
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.onDark
                text: page.screen.caption
            }
        }

        ListView {
            id: strip
            width: parent.width
            height: 54
            orientation: ListView.Horizontal
            spacing: 7
            clip: true
            keyNavigationEnabled: false
            model: page.screen.count
            delegate: AbstractButton {
                id: thumb
                required property int index
                readonly property bool current: index === page.screen.index
                objectName: "thumbnail" + index
                width: 42
                height: 54
                padding: 0
                focusPolicy: Qt.TabFocus
                Accessible.name: page.screen.thumbnailName(index)
                onClicked: page.screen.showItem(index)
                ImageLoader {
                    id: small
                    kind: ImageLoader.GalleryThumbnail
                    gallery: page.screen.items
                    galleryIndex: thumb.index
                    radius: Theme.radiusS
                    viewWidth: thumb.width
                }
                background: Rectangle { radius: Theme.radiusS; color: Theme.viewerThumb }
                contentItem: Image {
                    asynchronous: true
                    source: small.source
                    sourceSize: Qt.size(Math.ceil(thumb.width * Screen.devicePixelRatio),
                                        Math.ceil(thumb.height * Screen.devicePixelRatio))
                }
                Rectangle {
                    anchors.fill: parent
                    z: 1 // above the content item
                    radius: Theme.radiusS
                    color: "transparent"
                    border.width: thumb.current ? 3 : thumb.visualFocus ? 2 : 1
                    border.color: thumb.current ? page.Material.primary
                                : thumb.visualFocus ? Theme.onDark : Theme.viewerThumbBorder
                }
            }
            Connections {
                target: page.screen
                function onIndexChanged() { strip.positionViewAtIndex(page.screen.index, ListView.Contain) }
            }
        }
    }
}
