import QtQuick

// Small line icons drawn in place (no icon font or image plug-in needed).
Canvas {
    id: icon
    property string name: ""
    property color color: "#424242"
    implicitWidth: 24
    implicitHeight: 24
    onNameChanged: requestPaint()
    onColorChanged: requestPaint()

    onPaint: {
        const c = getContext("2d")
        c.reset()
        c.scale(width / 24, height / 24)
        c.strokeStyle = color
        c.fillStyle = color
        c.lineWidth = 2
        c.lineCap = "round"
        c.lineJoin = "round"
        c.beginPath()
        switch (name) {
        case "lock":
            c.rect(5, 11, 14, 10)
            c.moveTo(8, 11); c.lineTo(8, 7)
            c.arc(12, 7, 4, Math.PI, 0, false)
            c.lineTo(16, 11)
            c.stroke()
            break
        case "key":
            c.arc(8, 12, 4, 0, 2 * Math.PI)
            c.moveTo(12, 12); c.lineTo(21, 12)
            c.moveTo(18, 12); c.lineTo(18, 15)
            c.moveTo(21, 12); c.lineTo(21, 15)
            c.stroke()
            break
        case "eye":
        case "eye-off":
            c.moveTo(2, 12)
            c.quadraticCurveTo(12, 2, 22, 12)
            c.quadraticCurveTo(12, 22, 2, 12)
            c.moveTo(15, 12)
            c.arc(12, 12, 3, 0, 2 * Math.PI)
            if (name === "eye-off") { c.moveTo(4, 4); c.lineTo(20, 20) }
            c.stroke()
            break
        case "back":
            c.moveTo(20, 12); c.lineTo(4, 12)
            c.moveTo(10, 6); c.lineTo(4, 12); c.lineTo(10, 18)
            c.stroke()
            break
        case "expand":
            c.moveTo(6, 9); c.lineTo(12, 15); c.lineTo(18, 9)
            c.stroke()
            break
        case "collapse":
            c.moveTo(6, 15); c.lineTo(12, 9); c.lineTo(18, 15)
            c.stroke()
            break
        case "menu":
            c.moveTo(4, 6); c.lineTo(20, 6)
            c.moveTo(4, 12); c.lineTo(20, 12)
            c.moveTo(4, 18); c.lineTo(20, 18)
            c.stroke()
            break
        case "cloud":
        case "cloud-off":
            c.moveTo(7, 19)
            c.arc(7, 15, 4, Math.PI / 2, 3 * Math.PI / 2)
            c.arc(12, 10, 5, Math.PI, 0)
            c.arc(17, 15, 4, 3 * Math.PI / 2, Math.PI / 2)
            c.closePath()
            if (name === "cloud-off") { c.moveTo(3, 3); c.lineTo(21, 21) }
            c.stroke()
            break
        case "sync":
            c.arc(12, 12, 7, -Math.PI / 2, Math.PI, false)
            c.moveTo(12, 1); c.lineTo(12, 5); c.lineTo(16, 5)
            c.stroke()
            break
        case "forward":
            c.moveTo(4, 12); c.lineTo(20, 12)
            c.moveTo(14, 6); c.lineTo(20, 12); c.lineTo(14, 18)
            c.stroke()
            break
        case "image":
        case "image-broken":
            c.rect(3, 4, 18, 16)
            c.moveTo(3, 17); c.lineTo(9, 11); c.lineTo(14, 16); c.lineTo(17, 13); c.lineTo(21, 17)
            if (name === "image-broken") { c.moveTo(12, 4); c.lineTo(10, 10); c.lineTo(13, 13); c.lineTo(11, 20) }
            c.stroke()
            break
        case "image-missing":
            c.rect(3, 4, 18, 16)
            c.moveTo(3, 3); c.lineTo(21, 21)
            c.stroke()
            break
        case "add":
            c.moveTo(12, 5); c.lineTo(12, 19)
            c.moveTo(5, 12); c.lineTo(19, 12)
            c.stroke()
            break
        case "refresh":
            c.arc(12, 12, 7, 0, 1.6 * Math.PI, false)
            c.moveTo(19, 4); c.lineTo(19, 12); c.lineTo(13, 9)
            c.stroke()
            break
        case "person":
            c.arc(12, 8, 4, 0, 2 * Math.PI)
            c.moveTo(4, 21)
            c.quadraticCurveTo(12, 9, 20, 21)
            c.stroke()
            break
        }
    }
}
