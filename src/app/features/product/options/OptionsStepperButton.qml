import QtQuick
import Kiosk

// A square "+" or "-" button of a quantity stepper. An inactive one is light grey with a faded
// sign and still takes taps, so the state can tell the customer why nothing changed.
Rectangle {
    id: button

    property bool plus: false
    property color fillColor: Theme.grey800
    property bool active: true
    property real side: 40
    readonly property color signColor: active ? Theme.white : Theme.grey400

    signal tapped()

    width: side
    height: side
    radius: side * 0.25
    color: active ? (area.pressed ? Qt.darker(fillColor, 1.2) : fillColor) : Theme.grey200

    Rectangle {
        anchors.centerIn: parent
        width: button.side * 0.42
        height: Math.max(2, button.side * 0.07)
        radius: height / 2
        color: button.signColor
        opacity: button.active ? 1 : 0.6
    }

    Rectangle {
        anchors.centerIn: parent
        visible: button.plus
        width: Math.max(2, button.side * 0.07)
        height: button.side * 0.42
        radius: width / 2
        color: button.signColor
        opacity: button.active ? 1 : 0.6
    }

    TapHandler {
        id: area
        onTapped: button.tapped()
    }
}
