import QtQuick
import QtQuick.Controls

// The text input of a LabeledField. Screen readers reach it through the app's own
// accessibility interface, which reads out a hidden password only as its dots: the type is
// known when the interface is made, before the field's echo mode is set.
TextField {
}
