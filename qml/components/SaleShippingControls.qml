import QtQuick

// The package measures and the shipping choice of the sale draft's Tradera section.
Item {
    property QtObject screen
}
