import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The control panel's red "Deactivate Kiosk" bar, with its confirmation and its own failure snack.
// It hides itself while the kiosk is offline or the permissions leave it out.
Rectangle {
    id: button
    objectName: "deactivateKioskButton"

    // The screen height the bar's height follows.
    property real screenHeight: Window.height

    visible: deactivation.available
    height: visible ? Math.max(46, Math.min(60, screenHeight * 0.07)) : 0
    radius: 12
    color: Theme.red50
    border.width: 1
    border.color: Theme.red300

    KioskDeactivation {
        id: deactivation
        onFailed: message => snack.show(message, false)
    }

    Row {
        anchors.centerIn: parent
        spacing: 10
        visible: !deactivation.deactivating
        PathIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: 22
            path: Icons.power
            color: Theme.red600
            strokeWidth: 2.4
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Deactivate Kiosk"
            color: Theme.red600
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Theme.bodyLarge
        }
    }

    Spinner {
        objectName: "deactivateProgress"
        anchors.centerIn: parent
        visible: deactivation.deactivating
        size: 28
        color: Theme.red600
    }

    TapHandler {
        enabled: !deactivation.deactivating
        onTapped: deactivation.confirmDeactivate()
    }

    StaffSnack { id: snack }
}
