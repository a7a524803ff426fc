import QtQuick
import Kiosk

// A turning three-quarter ring, in the colour of whatever waits.
Item {
    id: spinner

    property color color: Theme.grey900
    property real size: 40
    // On the icon's 24-unit grid: 2.4 is a tenth of the ring's size.
    property real strokeWidth: 2.4

    width: size
    height: size

    PathIcon {
        anchors.centerIn: parent
        size: spinner.size
        path: "M12 3a9 9 0 1 1 -9 9"
        color: spinner.color
        strokeWidth: spinner.strokeWidth

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
