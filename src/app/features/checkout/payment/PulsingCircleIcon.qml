import QtQuick
import Kiosk

// A filled circle with an icon that breathes between 0.88 and 1.12 of its size, 1 s each way.
Rectangle {
    id: circle

    property string path
    property color iconColor
    property real iconFraction: 0.48
    property bool pulsing: true

    width: 120
    height: width
    radius: width / 2

    PathIcon {
        anchors.centerIn: parent
        size: circle.width * circle.iconFraction
        path: circle.path
        color: circle.iconColor
    }

    SequentialAnimation on scale {
        running: circle.pulsing && circle.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0.88; to: 1.12; duration: 1000; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1.12; to: 0.88; duration: 1000; easing.type: Easing.InOutQuad }
    }
}
