import QtQuick
import QtQuick.Controls
import Plocktornet

// Says why a control is disabled while the server cannot be reached. A disabled control
// gets no hover of its own, so the hint sits on the enabled item around it and shows its
// tooltip at the pointer while the pointer is over a disabled child.
HoverHandler {
    id: hint
    required property OfflineStatus offline
    enabled: hint.offline.active

    function disabledAt(position: point): bool {
        let item = hint.target
        let at = position
        while (item) {
            const child = item.childAt(at.x, at.y)
            if (!child)
                return false
            if (!child.enabled)
                return true
            at = child.mapFromItem(item, at.x, at.y)
            item = child
        }
        return false
    }

    readonly property ToolTip tip: PlainToolTip {
        parent: hint.target
        x: hint.point.position.x
        y: hint.point.position.y + 20
        visible: hint.hovered && hint.disabledAt(hint.point.position)
        delay: 600
        text: hint.offline.disabledTip
    }
}
