import QtQuick
import Kiosk

// The control panel's floating snack: white text on red for a failure, on green for good news,
// 16 px from the screen's edges, for two seconds. It floats over the whole window wherever it is
// declared, and takes no touch.
Rectangle {
    id: snack
    objectName: "staffSnack"

    property string text
    property bool success: false

    function show(message, good) {
        snack.text = message
        snack.success = good === true
        snack.opacity = 1
        hideTimer.restart()
    }

    parent: Window.window ? Window.window.contentItem : null
    z: 20000
    x: 16
    width: parent ? parent.width - 32 : 0
    y: parent ? parent.height - height - 16 : 0
    height: label.implicitHeight + 28
    radius: 10
    color: success ? Theme.green600 : Theme.red600
    opacity: 0
    visible: opacity > 0

    Behavior on opacity { NumberAnimation { duration: 180 } }

    Text {
        id: label
        objectName: "staffSnackText"
        anchors { left: parent.left; right: parent.right; margins: 16; verticalCenter: parent.verticalCenter }
        text: snack.text
        color: Theme.white
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.weight: Font.Medium
        font.pixelSize: Theme.bodySmall
    }

    Timer {
        id: hideTimer
        interval: 2000
        onTriggered: snack.opacity = 0
    }
}
