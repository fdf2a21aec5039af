import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Plocktornet

AppPage {
    id: page
    required property BookListsScreen screen
    heading: page.screen.title

    StatePane {
        id: state
        anchors.fill: parent
        status: page.screen.status
        errorText: page.screen.errorText
        emptyText: page.screen.emptyText
    }

    ListView {
        anchors.fill: parent
        visible: !state.active
        model: page.screen.rows
        clip: true
        bottomMargin: Theme.fabClearance
        ScrollBar.vertical: ScrollBar {}
        delegate: ListRow {
            id: book
            required title
            required detail
            required property bool owned
            focusPolicy: Qt.NoFocus
            leading: Icon {
                name: book.owned ? "books" : "star-outline"
                color: book.owned ? Material.accent : Theme.favorite
            }
        }
    }

    Button {
        id: addButton
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spacing3xl
        highlighted: true
        FocusRing { control: addButton }
        enabled: !page.screen.adding
        text: "Bok"
        Accessible.name: text
        icon.source: "image://icon/plus"
        icon.color: Theme.onDark
        Material.elevation: 6
        onClicked: page.screen.add()
    }
}
