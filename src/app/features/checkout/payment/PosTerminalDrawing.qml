import QtQuick
import Kiosk

// A card terminal: a slot for the card, a display, three function keys and a keypad of twelve keys.
Item {
    id: drawing

    property real t: 120
    property color body: Theme.blue600
    property color slot: Theme.blue900
    readonly property real keyWidth: Math.max(10, Math.min(0.18 * t, 16))

    width: t
    height: 1.45 * t

    component Key: Rectangle {
        width: drawing.keyWidth
        height: drawing.keyWidth * 0.7
        radius: 3
    }

    SoftShadow {
        target: shape
        dx: 4
        dy: 8
        blur: 14
        strength: 0.28
    }

    Rectangle {
        id: shape
        anchors.fill: parent
        radius: 0.1 * drawing.t
        color: drawing.body

        Column {
            anchors.fill: parent
            spacing: 0

            Item { width: 1; height: 0.04 * drawing.height }
            Rectangle {
                x: 0.22 * drawing.t
                width: drawing.t - 2 * x
                height: 0.1 * drawing.height
                radius: 0.06 * drawing.t
                color: drawing.slot
            }
            Item { width: 1; height: 0.02 * drawing.height }
            Rectangle {
                x: 0.1 * drawing.t
                width: drawing.t - 2 * x
                height: 0.22 * drawing.height
                radius: 0.04 * drawing.t
                color: Theme.blue100
            }
            Item { width: 1; height: 0.03 * drawing.height }
            Row {
                x: 0.14 * drawing.t
                width: drawing.t - 2 * x
                spacing: (width - 3 * drawing.keyWidth) / 2
                Key { color: Theme.green500 }
                Key { color: Theme.amber500 }
                Key { color: Theme.red500 }
            }
            Item { width: 1; height: 0.025 * drawing.height }
            Repeater {
                model: 4
                Column {
                    x: 0.1 * drawing.t
                    width: drawing.t - 2 * x
                    Row {
                        width: parent.width
                        spacing: (width - 3 * drawing.keyWidth) / 2
                        Repeater {
                            model: 3
                            Key { color: Theme.blue400 }
                        }
                    }
                    Item { width: 1; height: 0.025 * drawing.height }
                }
            }
        }
    }
}
