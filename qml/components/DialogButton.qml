import QtQuick

// A text button of a dialog's button row; Enter or Space presses it when it has the focus.
TextButton {
    flat: true
}
