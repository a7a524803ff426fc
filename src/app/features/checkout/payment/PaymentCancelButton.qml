import QtQuick
import Kiosk

// "Cancel Payment": red until the cancel is asked for, then grey "Cancelling..." and deaf to taps.
Rectangle {
    id: button
    objectName: "paymentCancelButton"

    property bool cancelRequested: false
    property real fontSize: 18
    signal tapped()

    width: label.implicitWidth + 2 * fontSize * 2
    height: fontSize * 3
    radius: 8
    color: cancelRequested ? Theme.grey400 : (tap.pressed ? Theme.red700 : Theme.red600)

    Text {
        id: label
        anchors.centerIn: parent
        text: button.cancelRequested ? "Cancelling..." : "Cancel Payment"
        color: Theme.white
        font.family: Theme.fontFamily
        font.weight: Font.Bold
        font.pixelSize: button.fontSize
    }
    TapHandler {
        id: tap
        enabled: !button.cancelRequested
        onTapped: button.tapped()
    }
}
