import QtQuick

QtObject {
    readonly property color surface: "white"
    readonly property int spacingM: 8
}
