import QtQuick
import Kiosk

// "TEST MODE" in white on red, fading in and out over 1.6 s for as long as it is shown.
Rectangle {
    id: badge
    objectName: "paymentTestBadge"

    width: label.implicitWidth + 20
    height: label.implicitHeight + 10
    radius: 4
    color: Theme.red600

    Text {
        id: label
        anchors.centerIn: parent
        text: "TEST MODE"
        color: Theme.white
        font.family: Theme.fontFamily
        font.weight: Font.Bold
        font.pixelSize: 16
        font.letterSpacing: 1.2
    }

    SequentialAnimation on opacity {
        running: badge.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 800 }
        NumberAnimation { from: 1; to: 0; duration: 800 }
    }
}
