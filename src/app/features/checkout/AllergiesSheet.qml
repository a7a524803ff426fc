import QtQuick
import Kiosk

// "Allergies?" before the payment: "Ok" goes on to pay (not while a payment step runs), "Cancel"
// asks whether to cancel the order.
BottomSheet {
    id: root
    objectName: "allergiesSheet"

    property var cart
    property color accentColor: Theme.brand
    readonly property real margin: Math.max(20, Math.min(root.width * 0.06, 40))

    Column {
        x: root.margin
        width: parent.width - 2 * root.margin
        topPadding: 8
        bottomPadding: 56
        spacing: 18

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Allergies?"
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: Theme.headlineLarge
        }
        Text {
            objectName: "allergiesMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "If you have any allergies or dietary requirements, please tap cancel & place your order with a member of staff. Tap OK to proceed to payment."
            color: Theme.grey700
            lineHeight: 1.4
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: Theme.titleSmall
        }
        Item { width: 1; height: 6 }
        CheckoutPillButton {
            objectName: "allergiesOk"
            label: "Ok"
            fill: root.accentColor
            onTapped: {
                if (!root.cart || !root.cart.isProcessing)
                    root.close("ok")
            }
        }
        CheckoutPillButton {
            objectName: "allergiesCancel"
            label: "Cancel"
            fill: Theme.grey800
            onTapped: root.close("cancel")
        }
    }
}
