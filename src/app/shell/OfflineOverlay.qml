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

        // Grabs every touch it is given, so nothing on the screens below acts; each tap counts, the
        // second of two quick ones too. The wheel stops here as well.
        TapHandler {
            gesturePolicy: TapHandler.WithinBounds
            acceptedButtons: Qt.AllButtons
            onTapped: ErrorHandlerState.barrierTapped()
        }
        WheelHandler {}
    }

    Item {
        id: logoTarget
        objectName: "offlineLogoTarget"

        readonly property rect logoRect: ErrorHandlerState.logoRect
        readonly property point topLeft: overlay.mapFromItem(null, logoRect.x, logoRect.y)

        visible: logoRect.width > 0 && logoRect.height > 0
        x: topLeft.x
        y: topLeft.y
        width: logoRect.width
        height: logoRect.height
        // Above the barrier and grabbing first: the barrier never sees a touch on the logo.
        TapHandler {
            gesturePolicy: TapHandler.WithinBounds
            acceptedButtons: Qt.AllButtons
            longPressThreshold: ErrorHandlerState.longPressMs / 1000
            onLongPressed: ErrorHandlerState.logoLongPressed()
        }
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
