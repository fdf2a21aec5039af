import QtQuick

Item {
    width: otherMissingName
}
