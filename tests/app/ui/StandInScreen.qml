import QtQuick

// The screen beneath the print dialogs in the view tests.
Rectangle {
    property int routeId: -1
    objectName: "standInScreen"
    color: "#e0f2fe"
}
