import QtQuick
import Kiosk

// A turning arc, in the accent colour where it waits for the backend.
Item {
    id: spinner

    property color color: Theme.grey900
    property real size: 40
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
