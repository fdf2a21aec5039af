import QtQuick

QtObject {
    readonly property color surface: "white"
}
