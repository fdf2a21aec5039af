import QtQuick
import QtQuick.Controls

// A text button of a dialog's button row; Enter or Space presses it when it has the focus.
Button {
    flat: true
    Accessible.name: text
}
