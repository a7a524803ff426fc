import QtQuick
import Kiosk

// "Processing..." while a staff print runs. Neither a tap beside it nor a back action closes it:
// only the print runner does, by its route id.
Item {
    id: dialog
    objectName: "printProgressDialog"

    property int routeId: -1

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        // Takes the taps beside the card, so nothing under the dialog is pressed.
        TapHandler {}
    }

    Rectangle {
        objectName: "printProgressCard"
        anchors.centerIn: parent
        width: row.implicitWidth + 56
        height: row.implicitHeight + 48
        radius: 16
        color: Theme.white

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 20

            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 44
                color: Theme.brand
            }
            Text {
                objectName: "printProgressText"
                anchors.verticalCenter: parent.verticalCenter
                text: "Processing..."
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Theme.titleSmall
            }
        }
    }
}
