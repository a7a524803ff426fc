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
                color: "#dc2626"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Order Failed"
                color: "#111827"
                font.family: "Montserrat"
                font.weight: Font.ExtraBold
                font.pixelSize: 28
            }
        }
        Rectangle {
            width: parent.width
            height: reason.implicitHeight + 36
            radius: 14
            color: "#fef2f2"
            border.color: "#fca5a5"
            border.width: 1

            Text {
                id: reason
                objectName: "orderFailedMessage"
                x: 18
                y: 18
                width: parent.width - 36
                wrapMode: Text.Wrap
                text: root.message
                color: "#991b1b"
                lineHeight: 1.3
                font.family: "Montserrat"
                font.weight: Font.DemiBold
                font.pixelSize: 19
            }
        }
        CheckoutPillButton {
            objectName: "orderFailedDismiss"
            height: 66
            radius: 16
            label: "Dismiss"
            fill: "#111827"
            onTapped: root.close()
        }
    }
}
