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
        color: "#8A000000"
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
        color: "#ffffff"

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
                color: Qt.rgba(KioskTheme.seed.r, KioskTheme.seed.g, KioskTheme.seed.b, 0.12)
                PathIcon {
                    anchors.centerIn: parent
                    size: 44
                    path: Icons.lock
                    color: KioskTheme.seed
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Kiosk Not Activated"
                color: "#111827"
                font.family: "Montserrat"
                font.weight: Font.ExtraBold
                font.pixelSize: 30
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "This kiosk is not activated. Please activate it before accessing the Control Panel."
                color: "#4B5563"
                font.family: "Montserrat"
                font.weight: Font.Medium
                font.pixelSize: 20
            }
            Row {
                width: parent.width
                spacing: 16
                Rectangle {
                    objectName: "notActivatedCancel"
                    width: (parent.width - parent.spacing) / 2
                    height: 60
                    radius: 14
                    color: "#F3F4F6"
                    Text {
                        anchors.centerIn: parent
                        text: "Cancel"
                        color: "#111827"
                        font.family: "Montserrat"
                        font.weight: Font.Bold
                        font.pixelSize: 20
                    }
                    TapHandler { onTapped: dialog.close() }
                }
                Rectangle {
                    objectName: "notActivatedActivate"
                    width: (parent.width - parent.spacing) / 2
                    height: 60
                    radius: 14
                    color: KioskTheme.seed
                    Text {
                        anchors.centerIn: parent
                        text: "Activate"
                        color: "#ffffff"
                        font.family: "Montserrat"
                        font.weight: Font.Bold
                        font.pixelSize: 20
                    }
                    TapHandler { onTapped: dialog.close("activate") }
                }
            }
        }
    }
}
