import QtQuick
import QtQuick.Controls

// A label that draws its text exactly as written: titles, names and errors come from the
// server or the user, and as markup they could restyle the page or fetch images.
Label {
    textFormat: Text.PlainText
}
