import QtQuick
import Kiosk

// "Processing your order...": shown while the order is placed and printed; only the placement
// closes it.
Item {
    id: dialog
    objectName: "orderProgressDialog"

    property int routeId: -1
    property color accentColor: Theme.brand
    property bool dismissible: false

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
    }

    Rectangle {
        anchors.centerIn: parent
        width: column.implicitWidth + 64
        height: column.implicitHeight + 64
        radius: 20
        color: Theme.white

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 24

            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 56
                color: dialog.accentColor
            }
            Text {
                text: "Processing your order..."
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Theme.titleMedium
            }
        }
    }
}
