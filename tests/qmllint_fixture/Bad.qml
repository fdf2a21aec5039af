import QtQuick

Item {
    Rectangle {
        color: "#123456"
        width: missingName
    }
}
