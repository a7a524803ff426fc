import QtQuick
import Kiosk

// "Checking..." while the backend is asked for a newer version; it closes only when the answer is in.
Item {
    id: dialog
    objectName: "updateCheckingDialog"

    property int routeId: -1
    property color accentColor: Theme.brand
    property bool dismissible: false

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        // Takes the taps beside the box, which close nothing.
        TapHandler {}
    }

    Rectangle {
        anchors.centerIn: parent
        width: 220
        height: 160
        radius: 16
        color: Theme.white

        Column {
            anchors.centerIn: parent
            spacing: 18
            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 48
                color: dialog.accentColor
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Checking..."
                color: Theme.grey800
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Theme.bodyLarge
            }
        }
    }
}
