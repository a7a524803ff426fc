import QtQuick
import Kiosk
import "payment_icons.js" as PaymentIcons

// The approved payment: a green check that grows in with an overshoot, and the title; Worldpay adds
// "Placing your order...".
Item {
    id: view

    required property PaymentScreenState screenState
    required property real w
    readonly property bool worldpay: screenState.worldpayLook

    function clamp(x, a, b) { return Math.max(a, Math.min(b, x)) }

    Column {
        anchors.centerIn: parent
        width: view.width
        spacing: 0

        Rectangle {
            id: circle
            objectName: "paymentSuccessIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: view.worldpay ? view.clamp(0.22 * view.w, 80, 130) : view.clamp(0.38 * view.w, 140, 220)
            height: width
            radius: width / 2
            color: Theme.green100
            scale: 0

            PathIcon {
                anchors.centerIn: parent
                size: circle.width * (view.worldpay ? 0.58 : 0.55)
                strokeWidth: view.worldpay ? 2 : 2.5
                path: view.worldpay ? PaymentIcons.checkCircle : PaymentIcons.check
                color: Theme.green600
            }

            NumberAnimation on scale {
                from: 0; to: 1; duration: 700
                easing.type: Easing.OutElastic
            }
        }

        Item { width: 1; height: view.worldpay ? view.clamp(0.06 * view.w, 20, 36) : 36 }

        Text {
            objectName: "paymentSuccessTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.screenState.successTitle
            color: Theme.green600
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: view.worldpay ? view.clamp(0.06 * view.w, 22, 32) : view.clamp(0.058 * view.w, 22, 36)
        }

        Item { width: 1; height: 10; visible: view.worldpay }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: view.worldpay
            text: "Placing your order..."
            color: Qt.rgba(0, 0, 0, 0.45)
            font.family: Theme.fontFamily
            font.pixelSize: view.clamp(0.035 * view.w, 13, 17)
        }
    }
}
