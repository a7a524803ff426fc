import QtQuick
import Kiosk
import "icons.js" as Icons

// The end of a failed staff print: a crossed-out printer on a tinted badge, the title and the
// message. Red for a failure, orange for a warning. It closes itself after a while; a tap beside
// it or a drag down closes it sooner.
BottomSheet {
    id: root
    objectName: "printerErrorSheet"

    property string title
    property string message
    property bool isError: true

    readonly property color badgeColor: isError ? Theme.red600 : Theme.orange500
    readonly property real margin: Math.max(20, Math.min(width * 0.07, 36))

    Column {
        x: root.margin
        width: parent.width - 2 * root.margin
        topPadding: 8
        bottomPadding: root.margin + 16
        spacing: 16

        Rectangle {
            objectName: "printerErrorBadge"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(64, Math.min(root.width * 0.09, 96))
            height: width
            radius: width / 2
            color: root.isError ? Theme.red50 : Theme.orange50

            PathIcon {
                anchors.centerIn: parent
                size: parent.width * 0.55
                path: Icons.printerOff
                color: root.badgeColor
            }
        }

        Text {
            objectName: "printerErrorTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.title
            color: root.isError ? Theme.darkRed : Theme.black
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: Math.max(18, Math.min(root.width * 0.055, 26))
        }

        Text {
            objectName: "printerErrorMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.message
            color: Theme.grey800
            lineHeight: 1.5
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: Math.max(13, Math.min(root.width * 0.035, 16))
        }
    }
}
