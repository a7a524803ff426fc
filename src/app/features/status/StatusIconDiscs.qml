import QtQuick
import Kiosk

// A status screen's icon in two concentric discs, pulsing between minScale and 1.
Item {
    id: discs
    property string path
    property color color
    property real minScale: 0.9
    property int pulseMs: 2000

    implicitWidth: 280
    implicitHeight: 280

    Item {
        id: pulsing
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(discs.color.r, discs.color.g, discs.color.b, 0.08)
        }
        Rectangle {
            anchors.centerIn: parent
            width: parent.width * 0.7
            height: width
            radius: width / 2
            color: Qt.rgba(discs.color.r, discs.color.g, discs.color.b, 0.16)
        }
        PathIcon {
            anchors.centerIn: parent
            size: parent.width * 0.36
            path: discs.path
            color: discs.color
            strokeWidth: 1.8
        }

        SequentialAnimation on scale {
            loops: Animation.Infinite
            NumberAnimation { from: discs.minScale; to: 1; duration: discs.pulseMs; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1; to: discs.minScale; duration: discs.pulseMs; easing.type: Easing.InOutQuad }
        }
    }
}
