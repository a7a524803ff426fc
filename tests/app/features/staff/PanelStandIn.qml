import QtQuick
import Kiosk

// The control panel's update card and deactivate button, wired as the panel wires them.
Rectangle {
    id: panel
    property int routeId
    color: Theme.grey100

    AppUpdate {
        id: appUpdate
        objectName: "appUpdate"
        onSnack: (message, success) => updateSnack.show(message, success)
    }
    StaffSnack { id: updateSnack }

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 32; topMargin: 200 }
        spacing: 24

        Rectangle {
            objectName: "updateCard"
            width: 300
            height: 160
            radius: 16
            color: Theme.white
            Text {
                anchors.centerIn: parent
                horizontalAlignment: Text.AlignHCenter
                text: "Check for\nupdates"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleMedium
            }
            TapHandler { onTapped: appUpdate.checkForUpdates() }
        }

        DeactivateButton { width: parent.width; screenHeight: panel.height }
    }
}
