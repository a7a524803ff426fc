import QtQuick
import Kiosk
import "checkout_icons.js" as Icons

// "Order Failed" with the reason; the cart stays as it was for another try.
BottomSheet {
    id: root
    objectName: "orderFailedSheet"

    property string message
    property color accentColor: Theme.brand
    readonly property real margin: Math.max(20, Math.min(root.width * 0.06, 40))

    Column {
        x: root.margin
        width: parent.width - 2 * root.margin
        topPadding: 8
        bottomPadding: 86
        spacing: 20

        Row {
            spacing: 12
            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 34
                path: Icons.errorCircle
                color: Theme.red600
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Order Failed"
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: Theme.headlineMedium
            }
        }
        Rectangle {
            width: parent.width
            height: reason.implicitHeight + 36
            radius: 14
            color: Theme.red50
            border.color: Theme.red300
            border.width: 1

            Text {
                id: reason
                objectName: "orderFailedMessage"
                x: 18
                y: 18
                width: parent.width - 36
                wrapMode: Text.Wrap
                text: root.message
                color: Theme.red800
                lineHeight: 1.3
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Theme.bodyLarge
            }
        }
        CheckoutPillButton {
            objectName: "orderFailedDismiss"
            height: 66
            radius: 16
            label: "Dismiss"
            fill: Theme.grey900
            onTapped: root.close()
        }
    }
}
