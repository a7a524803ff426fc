import QtQuick
import Kiosk

// The offline overlay over every screen: a dim barrier that takes every touch, the staff-entry
// target over the logo that is showing, and the "No Internet Connection" panel.
Item {
    id: overlay
    objectName: "offlineOverlay"

    Rectangle {
        objectName: "offlineBarrier"
        anchors.fill: parent
        color: Theme.black40

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: ErrorHandlerState.barrierTapped()
            // A quick second tap arrives as a double click; it is a tap all the same.
            onDoubleClicked: ErrorHandlerState.barrierTapped()
            onWheel: wheel => wheel.accepted = true
        }
    }

    MouseArea {
        id: logoTarget
        objectName: "offlineLogoTarget"

        readonly property rect logoRect: ErrorHandlerState.logoRect
        readonly property point topLeft: overlay.mapFromItem(null, logoRect.x, logoRect.y)

        visible: logoRect.width > 0 && logoRect.height > 0
        x: topLeft.x
        y: topLeft.y
        width: logoRect.width
        height: logoRect.height
        pressAndHoldInterval: ErrorHandlerState.longPressMs
        onPressAndHold: ErrorHandlerState.logoLongPressed()
    }

    StatusPanel {
        objectName: "offlinePanel"
        icon: "icons/wifi_off.svg"
        title: "No Internet Connection"
        firstLine: "The kiosk is currently offline."
        secondLine: "Please inform a member of staff at the counter."
        accent: Theme.red700
        boxColor: Theme.red100
    }
}
