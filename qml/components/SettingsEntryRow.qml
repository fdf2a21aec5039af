import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

// A row of the settings and account screens: a symbol, a title, detail lines and,
// when it opens something, a chevron at its end. A row that opens something is a button
// to screen readers (a list item's role cannot be changed); an information row is only its
// texts.
AbstractButton {
    id: row
    property string iconName: ""
    property color iconColor: Theme.iconMuted
    property bool opens: true
    property string value: ""
    property string subtitle: ""
    property string detail: ""
    property alias title: texts.title

    hoverEnabled: opens
    focusPolicy: opens ? Qt.StrongFocus : Qt.NoFocus
    padding: Theme.spacingXl
    topPadding: Theme.spacingM
    bottomPadding: Theme.spacingM
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: title
    Accessible.description: [subtitle, detail, value].filter(t => t.length > 0).join(", ")
    Accessible.ignored: !opens
    Keys.onReturnPressed: if (opens) row.clicked()
    Keys.onEnterPressed: if (opens) row.clicked()

    background: Rectangle {
        color: !row.opens ? "transparent"
             : row.down ? Theme.pressed : (row.visualFocus ? Theme.accentSurface : (row.hovered ? Theme.hoverNeutral : "transparent"))
    }

    contentItem: RowLayout {
        spacing: Theme.spacingL
        Icon {
            name: row.iconName
            color: row.iconColor
            visible: row.iconName.length > 0
        }
        RowTexts {
            id: texts
            Layout.fillWidth: true
            subtitle: row.subtitle
            detail: row.detail
            titleLines: 2
        }
        PlainLabel {
            visible: row.value.length > 0
            text: row.value
            font.bold: true
        }
        Icon {
            visible: row.opens
            name: "chevron"
            color: Theme.iconDisabled
        }
    }
}
