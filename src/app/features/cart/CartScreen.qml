import QtQuick
import Kiosk

// The cart page: the top bar, then the lines with the coupon and totals box and the two exits, or
// the empty-cart view. Sizes follow the width W as clamp(fraction × W, minimum, maximum).
Rectangle {
    id: cartPage
    objectName: "cartScreen"

    property int routeId: -1
    property var screen

    // Each size of the page: clamp(fraction × W, minimum, maximum).
    function scaled(fraction, minimum, maximum) {
        return Math.max(minimum, Math.min(maximum, fraction * width))
    }
    readonly property bool wide: width >= 600
    readonly property real sideMargin: width < 400 ? 16 : (width < 600 ? 20 : 32)
    readonly property real boxWidth: Math.max(0, Math.min(width - 2 * sideMargin, 420))

    color: Theme.white

    CartScreenState {
        id: cartState
        routeId: cartPage.routeId
        screen: cartPage.screen
    }

    CartTopBar {
        id: topBar
        anchors { top: parent.top; left: parent.left; right: parent.right }
        page: cartPage
        cart: cartState
    }

    Rectangle {
        id: divider
        anchors { top: topBar.bottom; left: parent.left; right: parent.right }
        height: 1
        color: Theme.grey200
    }

    Flickable {
        id: content
        objectName: "cartContent"
        anchors { top: divider.bottom; left: parent.left; right: parent.right; bottom: keyboard.top }
        visible: cartState.lineCount > 0
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // The coupon field stays in sight above the keyboard that opens for it.
        function showCouponField() {
            const frame = couponBox.fieldFrame
            const bottom = frame.mapToItem(column, 0, frame.height).y + 16
            if (bottom > contentY + height)
                contentY = Math.min(bottom - height, Math.max(0, contentHeight - height))
        }

        // A tap anywhere but the coupon field and its button puts the keyboard away (the keyboard
        // lies outside this list).
        Item {
            width: content.width
            height: Math.max(content.height, column.height)
            TapOutside {
                enabled: cartState.couponKeyboardShown
                outsideOf: couponBox.fieldFrame
                onTappedOutside: cartState.closeCouponKeyboard()
            }
        }

        Column {
            id: column
            width: content.width
            topPadding: 20
            bottomPadding: 32

            Item {
                x: cartPage.sideMargin
                width: parent.width - 2 * cartPage.sideMargin
                height: Math.max(title.height, clearCart.height) + 12

                Text {
                    id: title
                    anchors { left: parent.left; right: clearCart.left; rightMargin: 12; top: parent.top }
                    text: "Your Order"
                    color: Theme.grey900
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Theme.fontFamily
                    font.weight: Font.ExtraBold
                    font.pixelSize: cartPage.scaled(0.038, 18, 26)
                }

                Rectangle {
                    id: clearCart
                    objectName: "cartClear"
                    anchors { right: parent.right; verticalCenter: title.verticalCenter }
                    width: clearText.implicitWidth + 24
                    height: clearText.implicitHeight + 14
                    radius: 8
                    color: clearTap.pressed ? Theme.grey100 : Theme.white
                    border.color: Theme.grey700
                    border.width: 1

                    Text {
                        id: clearText
                        anchors.centerIn: parent
                        text: "Clear Cart"
                        color: Theme.grey900
                        font.family: Theme.fontFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: cartPage.scaled(0.022, 12, 16)
                    }
                    TapHandler { id: clearTap; onTapped: cartState.confirmClear() }
                }
            }

            Repeater {
                model: cartState.lines

                Column {
                    required property int index
                    required property var modelData
                    width: column.width

                    Rectangle {
                        visible: index > 0
                        x: cartPage.sideMargin
                        width: parent.width - 2 * cartPage.sideMargin
                        height: 1
                        color: Theme.grey200
                    }
                    Item { visible: index > 0; width: 1; height: 8 }

                    CartLine {
                        x: cartPage.sideMargin
                        width: parent.width - 2 * cartPage.sideMargin
                        page: cartPage
                        cart: cartState
                        lineIndex: parent.index
                        line: parent.modelData
                    }
                }
            }

            Item { width: 1; height: 12 }
            Rectangle { width: parent.width; height: 1; color: Theme.grey200 }

            CartCouponBox {
                id: couponBox
                x: parent.width - cartPage.sideMargin - width
                width: cartPage.boxWidth
                page: cartPage
                cart: cartState
            }

            Item { width: 1; height: 24 }

            Row {
                x: parent.width - cartPage.sideMargin - width
                width: cartPage.boxWidth
                spacing: 16

                CartButton {
                    objectName: "cartOrderMore"
                    width: (parent.width - 16) / 2
                    height: cartPage.scaled(0.13, 56, 68)
                    fontSize: cartPage.scaled(0.036, 15, 19)
                    fill: Theme.grey600
                    text: "Order More"
                    onTapped: cartState.leave()
                }
                CartButton {
                    objectName: "cartPayNow"
                    width: (parent.width - 16) / 2
                    height: cartPage.scaled(0.13, 56, 68)
                    fontSize: cartPage.scaled(0.036, 15, 19)
                    fill: cartState.brandColor
                    text: "Pay Now"
                    onTapped: cartState.payNow()
                }
            }
        }
    }

    // Made the first time the coupon field asks for it, then kept: the cart opens without building keys.
    Loader {
        id: keyboard
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: cartState.couponKeyboardShown
        height: visible ? implicitHeight : 0
        active: false
        onVisibleChanged: {
            if (visible) {
                active = true
                Qt.callLater(content.showCouponField)
            }
        }
        sourceComponent: VirtualKeyboard {
            objectName: "couponKeyboard"
            controller: cartState.couponController
            isNumeric: false
            onReturnPressed: cartState.applyCouponFromKeyboard()
        }
    }

    CartEmptyView {
        anchors { top: divider.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: cartState.lineCount === 0
        cart: cartState
    }

    // A checkout problem: dark, floating over the bottom, gone after its few seconds.
    Rectangle {
        objectName: "cartSnackBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: cartPage.sideMargin }
        height: snackText.implicitHeight + 32
        radius: 8
        color: Theme.graphite
        visible: cartState.snackBarText.length > 0

        Text {
            id: snackText
            objectName: "cartSnackBarText"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 16 }
            wrapMode: Text.Wrap
            text: cartState.snackBarText
            color: Theme.white
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: 16
        }
    }
}
