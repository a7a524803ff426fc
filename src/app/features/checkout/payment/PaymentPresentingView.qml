import QtQuick
import Kiosk
import "payment_icons.js" as PaymentIcons

// "Place Your Card": the tinted step area with the terminal and a card gliding towards it, three
// chevrons pulsing left to right, "Cancel Payment" and the hint.
Rectangle {
    id: view

    required property PaymentScreenState screenState
    required property real w
    required property real h
    // The ripple clock, 0 to 1 every 1.6 s.
    required property real ripple
    readonly property bool worldpay: screenState.worldpayLook
    readonly property color blue: Theme.worldpayBlue

    function clamp(x, a, b) { return Math.max(a, Math.min(b, x)) }
    function wave(shift) {
        const p = ((ripple - shift) % 1 + 1) % 1
        return Math.max(0, Math.min(1, p < 0.5 ? 2 * p : 2 * (1 - p)))
    }
    function easeInOut(v) { return v < 0.5 ? 2 * v * v : 1 - Math.pow(-2 * v + 2, 2) / 2 }

    color: worldpay ? Theme.mistBlue : Theme.blue50

    Column {
        anchors.fill: parent
        spacing: 0

        Item { width: 1; height: 0.05 * view.h }

        Text {
            objectName: "paymentPresentTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.screenState.presentTitle
            color: view.worldpay ? view.blue : Theme.slate900
            font.family: Theme.fontFamily
            font.weight: Font.Black
            font.pixelSize: view.clamp(0.072 * view.w, 28, 44)
        }

        Item {
            width: parent.width
            height: Math.max(0, (view.height - 0.1 * view.h - content.height - hint.height - 0.05 * view.h) / 2)
        }

        Column {
            id: content
            width: parent.width
            spacing: 0

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10 + 72 * (1 - view.easeInOut(view.ripple))

                PosTerminalDrawing {
                    t: view.clamp(0.28 * view.w, 100, 148)
                    body: view.worldpay ? view.blue : Theme.blue600
                    slot: view.worldpay ? Theme.deepNavy : Theme.blue900
                }
                PayCardDrawing {
                    anchors.verticalCenter: parent.verticalCenter
                    c: view.clamp(0.26 * view.w, 90, 136)
                    worldpay: view.worldpay
                    rotation: -0.22 * 180 / Math.PI
                }
            }

            Item { width: 1; height: 28 }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                Repeater {
                    model: 3
                    PathIcon {
                        required property int index
                        size: view.clamp(0.09 * view.w, 32, 48)
                        strokeWidth: 3
                        path: PaymentIcons.chevronRight
                        color: view.worldpay ? view.blue : Theme.orange500
                        opacity: view.wave(0.28 * index)
                    }
                }
            }

            Item { width: 1; height: 32 }

            PaymentCancelButton {
                anchors.horizontalCenter: parent.horizontalCenter
                cancelRequested: view.screenState.terminal ? view.screenState.terminal.cancelRequested : false
                onTapped: view.screenState.cancelPayment()
            }
        }
    }

    Text {
        id: hint
        objectName: "paymentPresentHint"
        anchors { bottom: parent.bottom; bottomMargin: 0.05 * view.h; horizontalCenter: parent.horizontalCenter }
        width: parent.width - 2 * view.clamp(0.1 * view.w, 28, 80)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: view.screenState.presentHintShown
        text: "Tap, insert or swipe your card on the terminal"
        color: Qt.rgba(0, 0, 0, 0.54)
        lineHeight: 1.5
        font.family: Theme.fontFamily
        font.pixelSize: view.clamp(0.036 * view.w, 14, 18)
    }
}
