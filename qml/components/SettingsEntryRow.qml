import QtQuick
import QtQuick.Controls
import Plocktornet
import QtQuick.Controls.Material
import QtQuick.Layouts

// A row of the settings and account screens: a symbol, a title, detail lines and,
// when it opens something, a chevron at its end.
ListRow {
    id: row
    property string iconName: ""
    property color iconColor: "#616161"
    property bool opens: true
    property string value: ""

    titleLines: 2
    enabled: true
    hoverEnabled: opens
    focusPolicy: opens ? Qt.StrongFocus : Qt.NoFocus
    Accessible.role: opens ? Accessible.Button : Accessible.StaticText
    Keys.onReturnPressed: if (opens) row.clicked()
    Keys.onEnterPressed: if (opens) row.clicked()

    leading: Icon {
        name: row.iconName
        color: row.iconColor
        visible: row.iconName.length > 0
    }
    trailing: RowLayout {
        spacing: 4
        PlainLabel {
            visible: row.value.length > 0
            text: row.value
            font.bold: true
            Accessible.name: text
        }
        Icon {
            visible: row.opens
            name: "chevron"
            color: "#9e9e9e"
        }
    }
}
