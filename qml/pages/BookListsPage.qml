import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Plocktornet

AppPage {
    id: page
    required property BookListsScreen screen
    heading: page.screen.title

    BusyIndicator {
        anchors.centerIn: parent
        running: page.screen.loading
        visible: running
        Accessible.name: "Laddar"
    }

    PlainLabel {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: !page.screen.loading && (page.screen.errorText.length > 0 || page.screen.rows.count === 0)
        text: page.screen.errorText.length > 0 ? page.screen.errorText : page.screen.emptyText
        color: page.screen.errorText.length > 0 ? "#b00020" : Material.foreground
    }

    ListView {
        anchors.fill: parent
        visible: !page.screen.loading && page.screen.errorText.length === 0 && page.screen.rows.count > 0
        model: page.screen.rows
        clip: true
        bottomMargin: 88
        ScrollBar.vertical: ScrollBar {}
        delegate: ListRow {
            id: book
            required title
            required detail
            required property bool owned
            focusPolicy: Qt.NoFocus
            leading: Icon {
                name: book.owned ? "books" : "star-outline"
                color: book.owned ? Material.accent : "#f9a825"
            }
        }
    }

    Button {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        highlighted: true
        enabled: !page.screen.adding
        text: "Bok"
        Accessible.name: text
        icon.source: "image://icon/plus"
        icon.color: "white"
        Material.elevation: 6
        onClicked: page.screen.add()
    }
}
