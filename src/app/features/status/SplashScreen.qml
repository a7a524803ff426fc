import QtQuick
import Kiosk

// The app's logo on white, fading in and growing while the kiosk loads; no text and no controls.
Rectangle {
    id: screen
    objectName: "splashScreen"
    property int routeId
    color: Theme.white

    SplashScreenState {}

    Image {
        id: logo
        objectName: "splashLogo"
        anchors.centerIn: parent
        source: "qrc:/Kiosk/ui/images/vantoro_logo.svg"
        sourceSize.width: 400
        smooth: true
        // Decoded off the UI thread: the first frame shows the logo at no opacity anyway, and the
        // decoding loads every image format plug-in to find the SVG one.
        asynchronous: true

        NumberAnimation on opacity {
            from: 0
            to: 1
            duration: 1200
            easing.type: Easing.InQuad
        }
        NumberAnimation on scale {
            from: 0.82
            to: 1
            duration: 1200
            easing.type: Easing.OutBack
            easing.overshoot: 1.2
        }
    }
}
