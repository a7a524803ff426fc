import QtQuick

// A screen behind the sheets that counts the taps reaching it.
Rectangle {
    property int routeId
    property int taps: 0

    objectName: "tapCountingBackdrop"
    color: "#f3f4f6"

    TapHandler {
        onTapped: parent.taps += 1
    }
}
