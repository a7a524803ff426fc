import QtQuick
import Kiosk
import QtQuick.Shapes

// A payment card: a gradient from its top left to its bottom right corner, the chip at the top
// left and a decoration along the bottom.
Item {
    id: card

    property real c: 120
    property bool worldpay: false
    readonly property real r: 0.08 * c

    width: c
    height: 0.63 * c

    Rectangle {
        id: outline
        anchors.fill: parent
        radius: card.r
        visible: false
    }
    SoftShadow {
        target: outline
        dx: 3
        dy: card.worldpay ? 6 : 5
        blur: 10
        strength: 0.3
    }

    Shape {
        anchors.fill: parent
        antialiasing: true
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: card.width; y2: card.height
                GradientStop { position: 0; color: card.worldpay ? Theme.worldpayBlue : Theme.amber500 }
                GradientStop { position: 1; color: card.worldpay ? Theme.blue500 : Theme.orange600 }
            }
            PathSvg {
                readonly property real w: card.width
                readonly property real h: card.height
                readonly property real r: card.r
                path: "M" + r + " 0H" + (w - r) + "A" + r + " " + r + " 0 0 1 " + w + " " + r
                      + "V" + (h - r) + "A" + r + " " + r + " 0 0 1 " + (w - r) + " " + h
                      + "H" + r + "A" + r + " " + r + " 0 0 1 0 " + (h - r)
                      + "V" + r + "A" + r + " " + r + " 0 0 1 " + r + " 0Z"
            }
        }
    }

    Item {
        anchors { fill: parent; margins: 0.1 * card.c }

        Rectangle {
            width: card.worldpay ? 0.3 * card.c : 0.22 * card.c
            height: card.worldpay ? 0.22 * card.height : 0.3 * card.height
            radius: card.worldpay ? 3 : 4
            color: card.worldpay ? Theme.gold : Theme.amber100
        }

        Rectangle {
            visible: card.worldpay
            anchors.bottom: parent.bottom
            width: 0.75 * card.c
            height: 0.12 * card.height
            color: Qt.rgba(1, 1, 1, 0.3)
        }

        Column {
            visible: !card.worldpay
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            spacing: 0.08 * card.height
            Rectangle { width: parent.width; height: 1.5; color: Qt.rgba(1, 1, 1, 0.25) }
            Text {
                anchors.right: parent.right
                text: "VISA"
                color: Theme.white
                font.family: Theme.fontFamily
                font.weight: Font.Black
                font.pixelSize: 0.12 * card.c
                font.letterSpacing: 1
            }
        }
    }
}
