import QtQuick

// A sheet route over the screen, with nothing on it.
Item {
    property int routeId
}
