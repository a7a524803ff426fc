import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons
import "cart_icons.js" as CartIcons

// The coupon field with its Apply/Remove button and what it says, then the totals.
Column {
    id: box

    required property var page
    required property CartScreenState cart

    readonly property bool hasText: cart.couponText.length > 0
    // The field with its button: a tap elsewhere puts the keyboard away.
    readonly property Item fieldFrame: frame
    readonly property real textSize: Math.max(14, Math.min(17, 0.03 * page.width))

    topPadding: 20
    spacing: 10

    Text {
        text: "Coupon Code"
        color: Theme.grey900
        font.family: Theme.fontFamily
        font.weight: Font.Bold
        font.pixelSize: box.textSize
    }

    Rectangle {
        id: frame
        objectName: "couponFrame"
        width: box.width
        height: 56
        radius: 12
        color: !box.cart.couponApplied && box.cart.couponMessage.length === 0 && box.hasText
               ? Qt.rgba(box.cart.brandColor.r, box.cart.brandColor.g, box.cart.brandColor.b, 0.06) : Theme.white
        border.width: box.cart.couponApplied || box.cart.couponMessage.length > 0 || box.hasText
                      || box.cart.couponKeyboardShown ? 2 : 1
        border.color: box.cart.couponApplied ? Theme.green600
                      : box.cart.couponMessage.length > 0 ? Theme.red600
                      : box.hasText || box.cart.couponKeyboardShown ? box.cart.brandColor : Theme.grey300

        KeyboardField {
            id: field
            objectName: "couponField"
            anchors { left: parent.left; leftMargin: 16; right: button.left; rightMargin: 12; top: parent.top; bottom: parent.bottom }
            textObjectName: "couponFieldText"
            text: box.cart.couponText
            font.weight: Font.DemiBold
            font.pixelSize: box.textSize
            placeholder: "Enter coupon code"
            caretColor: box.cart.brandColor
            editing: box.cart.couponKeyboardShown
            onTapped: box.cart.openCouponKeyboard()
        }

        Rectangle {
            id: button
            objectName: "couponButton"
            anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
            height: parent.height - 12
            width: buttonText.implicitWidth + 36
            radius: 9
            color: buttonTap.pressed ? Qt.darker(box.cart.brandColor, 1.15) : box.cart.brandColor

            Text {
                id: buttonText
                anchors.centerIn: parent
                text: box.cart.couponApplied ? "Remove" : "Apply"
                color: Theme.white
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: box.textSize
            }
            TapHandler {
                id: buttonTap
                onTapped: box.cart.couponApplied ? box.cart.removeCoupon() : box.cart.applyCoupon()
            }
        }
    }

    // One of: the refusal, the saving, what the stored coupon is worth, or nothing.
    Row {
        objectName: "couponMessage"
        visible: box.cart.couponMessage.length > 0
        width: box.width
        spacing: 6

        PathIcon { size: box.textSize + 2; color: Theme.red600; path: Icons.alertCircle }
        Text {
            width: parent.width - box.textSize - 8
            text: box.cart.couponMessage
            color: Theme.red600
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: box.textSize - 1
        }
    }

    Rectangle {
        objectName: "couponApplied"
        visible: box.cart.couponApplied
        width: box.width
        height: appliedRow.height + 20
        radius: 10
        color: Theme.green50
        border.color: Theme.green200

        Row {
            id: appliedRow
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 8

            PathIcon { size: box.textSize + 4; color: Theme.green600; path: CartIcons.checkCircle }
            Text {
                width: box.width - 24 - box.textSize - 12
                anchors.verticalCenter: parent.verticalCenter
                text: box.cart.couponSavingText
                color: Theme.green800
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: box.textSize - 1
            }
        }
    }

    Row {
        objectName: "couponInfo"
        visible: !box.cart.couponApplied && box.cart.couponMessage.length === 0 && box.cart.couponInfoText.length > 0
        width: box.width
        spacing: 6

        PathIcon { size: box.textSize + 2; color: box.cart.brandColor; path: CartIcons.discount }
        Text {
            width: parent.width - box.textSize - 8
            text: box.cart.couponInfoText
            color: box.cart.brandColor
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: box.textSize - 1
        }
    }

    Item { width: 1; height: 6 }

    component TotalRow: Item {
        id: totalRow
        property string label
        property string amount
        property color tint: Theme.grey700
        property real size: box.textSize
        property bool strong: false

        width: box.width
        height: amountText.implicitHeight + 6

        Text {
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            text: totalRow.label
            color: totalRow.tint
            font.family: Theme.fontFamily
            font.weight: totalRow.strong ? Font.ExtraBold : Font.Medium
            font.pixelSize: totalRow.size
        }
        Text {
            id: amountText
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            text: totalRow.amount
            color: totalRow.tint
            font.family: Theme.fontFamily
            font.weight: totalRow.strong ? Font.ExtraBold : Font.DemiBold
            font.pixelSize: totalRow.size
        }
    }

    TotalRow { objectName: "cartSubTotal"; label: "Sub Total"; amount: box.cart.subTotalText }
    TotalRow {
        objectName: "cartDiscount"
        visible: box.cart.couponApplied
        label: "Discount"
        amount: box.cart.discountText
        tint: Theme.green600
    }
    Rectangle { width: box.width; height: 1; color: Theme.grey200 }
    TotalRow {
        objectName: "cartTotal"
        label: "Total"
        amount: box.cart.totalText
        tint: Theme.grey900
        size: box.textSize + 5
        strong: true
    }
}
