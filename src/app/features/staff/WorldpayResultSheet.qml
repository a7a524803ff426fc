import QtQuick
import Kiosk
import "staff_icons.js" as StaffIcons

// The outcome of a Worldpay registration or key refresh: a green check or a red mark, the title,
// the message and "OK".
BottomSheet {
    id: root
    objectName: "worldpayResultSheet"

    property string title
    property string message
    property bool success: false
    property color accentColor: Theme.brand

    Column {
        x: 32
        width: parent.width - 64
        topPadding: 12
        bottomPadding: 40
        spacing: 18

        PathIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 80
            strokeWidth: 1.8
            path: root.success ? StaffIcons.checkCircle : StaffIcons.alertCircle
            color: root.success ? Theme.green600 : Theme.red600
        }
        Text {
            objectName: "worldpayResultTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.title
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: Theme.headlineSmall
        }
        Text {
            objectName: "worldpayResultMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            color: Theme.grey700
            lineHeight: 1.3
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: Theme.bodyLarge
        }
        Rectangle {
            objectName: "worldpayResultOk"
            width: parent.width
            height: 64
            radius: 16
            color: root.success ? root.accentColor : Theme.grey900
            Text {
                anchors.centerIn: parent
                text: "OK"
                color: Theme.white
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Theme.titleMedium
            }
            TapHandler { onTapped: root.close() }
        }
    }
}
