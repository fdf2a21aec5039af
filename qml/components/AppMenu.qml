import QtQuick
import QtQuick.Controls

// A pop-up menu as wide as its widest entry, so that no entry is cut short.
Menu {
    id: menu
    width: {
        let widest = implicitWidth
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth + leftPadding + rightPadding)
        }
        return widest
    }
}
