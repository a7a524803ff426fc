import QtQuick

// The first route beneath the confirmation in the view tests; it counts the taps that reach it.
Rectangle {
    property int routeId: -1
    property int taps: 0
    objectName: "firstRouteStandIn"
    color: "#e0f2fe"

    MouseArea {
        anchors.fill: parent
        onClicked: parent.taps++
    }
}
