import QtQuick
import QtQuick.Controls
import Plocktornet

// Shows the navigator's screens: one page per screen, named by the screen.
StackView {
    id: stack
    required property StackNavigator navigator

    function pageFor(screen) {
        return Qt.resolvedUrl(screen.page + ".qml")
    }

    function pushScreen(screen) {
        stack.push(pageFor(screen), { screen: screen, navigator: stack.navigator }, StackView.Immediate)
    }

    Component.onCompleted: {
        for (let i = 0; i < navigator.depth; ++i)
            pushScreen(navigator.screenAt(i))
    }

    Connections {
        target: stack.navigator
        function onPushed(screen) { stack.pushScreen(screen) }
        function onPopped(screen) { stack.pop(StackView.Immediate) }
    }

    Keys.onEscapePressed: (event) => {
        if (stack.navigator.depth > 1) {
            stack.navigator.back()
            event.accepted = true
        }
    }
}
