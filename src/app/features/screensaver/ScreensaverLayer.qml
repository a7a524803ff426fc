import QtQuick
import Kiosk

// The screensaver over the home screen: the picture filling the screen or the video fitted on
// black. It takes the touch that ends it, so nothing below is pressed.
Rectangle {
    id: layer
    objectName: "screensaverLayer"
    required property Screensaver screensaver
    color: Theme.black

    NetworkImage {
        objectName: "screensaverPicture"
        anchors.fill: parent
        visible: layer.screensaver.isImage
        source: layer.screensaver.isImage ? layer.screensaver.url : ""
        fillMode: NetworkImage.PreserveAspectCrop
    }

    VideoView {
        objectName: "screensaverVideo"
        anchors.fill: parent
        visible: !layer.screensaver.isImage
        player: layer.screensaver.player
    }

    MouseArea {
        anchors.fill: parent
        onPressed: layer.screensaver._resetInactivityTimer()
    }
}
