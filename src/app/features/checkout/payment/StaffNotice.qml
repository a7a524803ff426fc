import QtQuick
import Kiosk
import "payment_icons.js" as PaymentIcons

// The notice shown when the card may have been charged: staff will sort it out without a second
// charge.
Rectangle {
    id: notice
    objectName: "paymentStaffNotice"

    property real w: 1080
    property string text: "Please inform a staff member for this order. If your payment was already completed on the card machine, staff will assist you without charging you again."

    height: row.height + 32
    radius: 16
    color: Theme.amber50
    border.width: 1.5
    border.color: Theme.amber500

    Row {
        id: row
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14
        PathIcon {
            size: 28
            path: PaymentIcons.info
            color: Theme.amber700
        }
        Text {
            width: row.width - 28 - row.spacing
            wrapMode: Text.Wrap
            text: notice.text
            color: Theme.amber900
            lineHeight: 1.4
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Math.max(12, Math.min(0.032 * notice.w, 15))
        }
    }
}
