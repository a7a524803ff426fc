import QtQuick
import Kiosk

// The kitchen printer switch: a 40 by 22 track, the brand colour when on and light grey when off,
// with a white knob that slides to the end side (on) or the start side (off).
Rectangle {
    id: track

    property bool on: false
    property color accentColor: Theme.brand

    width: 40
    height: 22
    radius: height / 2
    color: on ? accentColor : Theme.grey300
    Behavior on color { ColorAnimation { duration: 200 } }

    Rectangle {
        objectName: "printerSwitchKnob"
        width: 18
        height: 18
        radius: 9
        y: 2
        x: track.on ? track.width - width - 2 : 2
        color: Theme.white
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }
}
