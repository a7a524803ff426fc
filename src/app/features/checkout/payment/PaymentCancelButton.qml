import QtQuick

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
    color: cancelRequested ? "#9ca3af" : (tap.pressed ? "#b91c1c" : "#dc2626")

    Text {
        id: label
        anchors.centerIn: parent
        text: button.cancelRequested ? "Cancelling..." : "Cancel Payment"
        color: "#ffffff"
        font.family: "Montserrat"
        font.weight: Font.Bold
        font.pixelSize: button.fontSize
    }
    TapHandler {
        id: tap
        enabled: !button.cancelRequested
        onTapped: button.tapped()
    }
}
