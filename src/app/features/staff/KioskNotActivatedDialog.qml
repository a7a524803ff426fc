import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The staff entry on a kiosk without a session: "Cancel", or "Activate" (closes with "activate").
Item {
    id: dialog
    objectName: "kioskNotActivatedDialog"
    property int routeId

    function close(result) { Navigator.popRoute(dialog.routeId, result) }

    Rectangle {
        id: barrier
        anchors.fill: parent
        color: Theme.scrim
        // A tap on the card reaches the barrier too; only one beside it closes the dialog.
        TapOutside {
            outsideOf: card
            onTappedOutside: dialog.close()
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.82, 720)
        height: column.implicitHeight + 64
        radius: 28
        color: Theme.white

        Column {
            id: column
            x: 32
            y: 32
            width: parent.width - 64
            spacing: 20

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 88
                height: 88
                radius: 44
                color: Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.12)
                PathIcon {
                    anchors.centerIn: parent
                    size: 44
                    path: Icons.lock
                    color: Theme.brand
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Kiosk Not Activated"
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: Theme.headlineLarge
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "This kiosk is not activated. Please activate it before accessing the Control Panel."
                color: Theme.grey600
                font.family: Theme.fontFamily
                font.weight: Font.Medium
                font.pixelSize: Theme.titleSmall
            }
            Row {
                width: parent.width
                spacing: 16
                Rectangle {
                    objectName: "notActivatedCancel"
                    width: (parent.width - parent.spacing) / 2
                    height: 60
                    radius: 14
                    color: Theme.grey100
                    Text {
                        anchors.centerIn: parent
                        text: "Cancel"
                        color: Theme.grey900
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: Theme.titleSmall
                    }
                    TapHandler { onTapped: dialog.close() }
                }
                Rectangle {
                    objectName: "notActivatedActivate"
                    width: (parent.width - parent.spacing) / 2
                    height: 60
                    radius: 14
                    color: Theme.brand
                    Text {
                        anchors.centerIn: parent
                        text: "Activate"
                        color: Theme.white
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: Theme.titleSmall
                    }
                    TapHandler { onTapped: dialog.close("activate") }
                }
            }
        }
    }
}
