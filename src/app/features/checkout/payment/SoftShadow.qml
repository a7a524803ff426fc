import QtQuick

// A soft drop shadow under a rounded rectangle: a few widening, fading copies of its outline.
Item {
    id: shadow

    required property Item target
    property real dx: 0
    property real dy: 0
    property real blur: 10
    property real strength: 0.28

    x: target.x + dx
    y: target.y + dy
    width: target.width
    height: target.height

    Repeater {
        model: 4
        Rectangle {
            required property int index
            readonly property real spread: shadow.blur * (index + 1) / 8
            x: -spread
            y: -spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.target.radius + spread
            color: Qt.rgba(0, 0, 0, shadow.strength / 4)
        }
    }
}
