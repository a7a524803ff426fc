import QtQuick

// The screen beneath the cart page in the view tests.
Rectangle {
    property int routeId: -1
    color: "#f3f4f6"
}
