import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// A printer warning: a crossed-out printer, the title and the message, all in the warning's colour.
// It closes itself after a while; a tap outside or a drag down closes it sooner.
BottomSheet {
    id: root
    objectName: "printerWarningSheet"

    property string title
    property string message
    property color color: Theme.red600

    readonly property real margin: Math.max(20, Math.min(width * 0.05, 48))

    Column {
        x: root.margin
        width: parent.width - 2 * root.margin
        topPadding: 8
        bottomPadding: root.margin + 16
        spacing: 16

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(64, Math.min(root.width * 0.09, 96))
            height: width
            radius: width / 2
            color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.12)

            PathIcon {
                anchors.centerIn: parent
                size: parent.width * 0.55
                path: Icons.printerOff
                color: root.color
            }
        }

        Text {
            objectName: "printerWarningTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.title
            color: root.color
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: Math.max(20, Math.min(root.width * 0.03, 32))
        }

        Text {
            objectName: "printerWarningMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.message
            color: root.color
            lineHeight: 1.2
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: Math.max(15, Math.min(root.width * 0.022, 24))
        }
    }
}
