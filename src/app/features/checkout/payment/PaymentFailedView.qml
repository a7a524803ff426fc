import QtQuick
import Kiosk
import "payment_icons.js" as PaymentIcons

// The failure view in its three looks (failed, cancelled, uncertain), with the staff notice when
// the card may have been charged, the countdown back to the cart and the buttons.
Item {
    id: view

    required property PaymentScreenState screenState
    required property real w
    required property real h
    readonly property bool worldpay: screenState.worldpayLook
    readonly property string look: screenState.failedLook
    readonly property color tone: look === "uncertain" ? Theme.amber700 : (look === "cancelled" ? Theme.orange500 : Theme.red600)
    readonly property color paleTone: look === "uncertain" ? Theme.amber100 : (look === "cancelled" ? Theme.orange100 : Theme.red100)
    readonly property string iconPath: look === "uncertain" ? PaymentIcons.warning
                                       : (look === "cancelled" ? PaymentIcons.cancelCircle
                                                               : (worldpay ? PaymentIcons.errorCircle : PaymentIcons.cross))
    readonly property bool single: screenState.failedButtons.length === 1

    function clamp(x, a, b) { return Math.max(a, Math.min(b, x)) }

    Column {
        id: column
        anchors.centerIn: parent
        width: view.width - 2 * view.clamp(0.1 * view.w, 28, 80)
        spacing: 0

        Rectangle {
            objectName: "paymentFailedIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: view.worldpay ? view.clamp(0.22 * view.w, 80, 130) : view.clamp(0.38 * view.w, 140, 220)
            height: width
            radius: width / 2
            color: view.paleTone
            PathIcon {
                anchors.centerIn: parent
                size: parent.width * (view.worldpay ? 0.56 : 0.55)
                strokeWidth: 2.2
                path: view.iconPath
                color: view.tone
            }
        }

        Item { width: 1; height: view.worldpay ? view.clamp(0.04 * view.w, 14, 24) : 28 }

        Text {
            objectName: "paymentFailedTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.screenState.failedTitle
            color: view.tone
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: view.worldpay ? view.clamp(0.055 * view.w, 20, 28) : view.clamp(0.058 * view.w, 22, 34)
        }

        Item { width: 1; height: view.worldpay ? 10 : 12; visible: failedText.visible }

        Text {
            id: failedText
            objectName: "paymentFailedText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: text.length > 0
            text: view.screenState.failedText
            color: view.worldpay ? Qt.rgba(0, 0, 0, 0.87) : Theme.grey600
            lineHeight: 1.4
            font.family: Theme.fontFamily
            font.pixelSize: view.worldpay ? view.clamp(0.035 * view.w, 13, 16) : view.clamp(0.034 * view.w, 13, 16)
        }

        Item { width: 1; height: 16; visible: notice.visible }

        StaffNotice {
            id: notice
            x: view.worldpay ? 0 : view.clamp(0.08 * view.w, 24, 60) - view.clamp(0.1 * view.w, 28, 80)
            width: view.worldpay ? parent.width : view.width - 2 * view.clamp(0.08 * view.w, 24, 60)
            visible: view.look === "uncertain"
            w: view.w
        }

        Item { width: 1; height: view.worldpay ? 12 : 16 }

        Text {
            objectName: "paymentCountdown"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.screenState.countdownText
            color: Qt.rgba(0, 0, 0, 0.38)
            font.family: Theme.fontFamily
            font.pixelSize: view.clamp(0.03 * view.w, 11, 14)
        }

        Item { width: 1; height: view.worldpay ? view.clamp(0.06 * view.w, 18, 36) : 0.04 * view.h }

        Row {
            id: buttons
            readonly property real side: view.worldpay ? 0 : view.clamp(0.08 * view.w, 20, 80) - view.clamp(0.1 * view.w, 28, 80)
            readonly property real gap: view.worldpay ? 14 : view.clamp(0.03 * view.w, 10, 20)
            x: side
            width: column.width - 2 * side
            spacing: gap

            Repeater {
                model: view.screenState.failedButtons
                delegate: Rectangle {
                    id: button
                    required property string modelData
                    readonly property bool filled: modelData !== "cancel" && !(modelData === "close" && !view.single)
                    objectName: "paymentFailed:" + modelData
                    width: view.single ? buttons.width : (buttons.width - buttons.gap) / 2
                    height: view.worldpay ? view.clamp(0.13 * view.w, 48, 66) : view.clamp(0.075 * view.h, 52, 70)
                    radius: view.worldpay && !view.single ? height / 2 : 16
                    color: {
                        if (modelData === "settings")
                            return Theme.indigo600
                        if (modelData === "tryAgain")
                            return view.worldpay ? Theme.worldpayBlue : view.screenState.brandColor
                        if (modelData === "cancel")
                            return "transparent"
                        return view.single ? Theme.slate700 : Theme.slate100
                    }
                    border.width: modelData === "cancel" ? 2 : (button.filled ? 0 : 1)
                    border.color: modelData === "cancel" ? Theme.red600 : Theme.slate200
                    opacity: tap.pressed ? 0.8 : 1

                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        PathIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: button.modelData === "settings"
                            size: label.font.pixelSize
                            path: PaymentIcons.gear
                            color: Theme.white
                        }
                        Text {
                            id: label
                            text: ({ close: "Close", cancel: "Cancel", tryAgain: "Try Again", settings: "Go to Settings" })[button.modelData]
                            color: button.modelData === "cancel" ? Theme.red600 : (button.filled ? Theme.white : Theme.slate700)
                            font.family: Theme.fontFamily
                            font.weight: Font.Bold
                            font.pixelSize: view.worldpay ? view.clamp(0.04 * view.w, 14, 18)
                                                          : (view.single ? view.clamp(0.042 * view.w, 16, 20) : view.clamp(0.038 * view.w, 14, 18))
                        }
                    }
                    TapHandler {
                        id: tap
                        onTapped: view.screenState.pressFailedButton(button.modelData)
                    }
                }
            }
        }
    }
}
