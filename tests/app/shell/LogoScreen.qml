import QtQuick
import Kiosk

// A screen with a logo wrapped in LogoTouchReporter, counting what reaches it.
Rectangle {
    id: screen
    objectName: "logoScreen"

    property int routeId
    property bool withAction: true
    property int taps: 0
    property int longPresses: 0

    color: "white"

    MouseArea {
        anchors.fill: parent
        onClicked: screen.taps++
    }

    LogoTouchReporter {
        objectName: "logoReporter"
        x: 40
        y: 60
        longPressAction: screen.withAction ? function() { screen.longPresses++ } : undefined

        Rectangle {
            width: 200
            height: 100
            color: "orange"
        }
    }
}
