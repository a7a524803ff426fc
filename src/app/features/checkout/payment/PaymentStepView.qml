import QtQuick
import Kiosk
import "payment_icons.js" as PaymentIcons

// The plain step view: a pulsing icon (or, for Dojo and Teya, the spinning processing element)
// above the step's message, and on the Dojo screen "Cancel Payment".
Item {
    id: view

    required property PaymentScreenState screenState
    required property real w
    readonly property bool worldpay: screenState.worldpayLook
    readonly property color accent: screenState.accent
    readonly property color paleBlue: worldpay ? Theme.paleBlue : Theme.iceBlue
    readonly property bool spinning: !worldpay && screenState.view === "processing"

    function clamp(x, a, b) { return Math.max(a, Math.min(b, x)) }

    Column {
        anchors.centerIn: parent
        width: view.width - 2 * view.clamp(0.1 * view.w, 28, view.worldpay ? 80 : 60)
        spacing: 0

        Item {
            width: parent.width
            height: view.spinning ? processing.height : pulsing.height

            PulsingCircleIcon {
                id: pulsing
                objectName: "paymentStepIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !view.spinning
                width: view.worldpay ? view.clamp(0.22 * view.w, 80, 130) : view.clamp(0.38 * view.w, 140, 220)
                iconFraction: view.worldpay ? 0.46 : 0.48
                iconColor: view.accent
                path: PaymentIcons[view.screenState.stepIcon === "card" ? "creditCard" : view.screenState.stepIcon]
                color: view.screenState.stepIcon === "send"
                       ? Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.1) : view.paleBlue
            }

            // Dojo and Teya while the card is authorised: a card in a still circle inside a spinning ring.
            Item {
                id: processing
                readonly property real d: view.clamp(0.32 * view.w, 120, 180)
                anchors.horizontalCenter: parent.horizontalCenter
                visible: view.spinning
                width: d * 1.3
                height: d * 1.3

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 6
                    border.color: Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.12)
                }
                Canvas {
                    id: ring
                    anchors.fill: parent
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.lineWidth = 6
                        ctx.lineCap = "round"
                        ctx.strokeStyle = view.accent
                        ctx.beginPath()
                        ctx.arc(width / 2, height / 2, width / 2 - 3, 0, Math.PI * 0.6)
                        ctx.stroke()
                    }
                    RotationAnimation on rotation {
                        running: processing.visible
                        from: 0; to: 360; duration: 1000
                        loops: Animation.Infinite
                    }
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: processing.d
                    height: processing.d
                    radius: width / 2
                    color: Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.1)
                    PathIcon {
                        anchors.centerIn: parent
                        size: processing.d * 0.48
                        path: PaymentIcons.creditCard
                        color: view.accent
                    }
                }
            }
        }

        Item { width: 1; height: view.worldpay ? view.clamp(0.06 * view.w, 20, 36) : 48 }

        Text {
            objectName: "paymentStepMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.screenState.stepMessage
            color: view.worldpay ? Qt.rgba(0, 0, 0, 0.87) : Theme.grey900
            lineHeight: view.worldpay ? 1.0 : 1.3
            font.family: Theme.fontFamily
            font.weight: view.worldpay ? Font.Bold : Font.Black
            font.pixelSize: view.worldpay ? view.clamp(0.05 * view.w, 18, 26) : view.clamp(0.065 * view.w, 24, 38)
        }

        Item { width: 1; height: 48; visible: view.screenState.stepCancelShown }

        PaymentCancelButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.screenState.stepCancelShown
            cancelRequested: view.screenState.terminal ? view.screenState.terminal.cancelRequested : false
            onTapped: view.screenState.cancelPayment()
        }
    }
}
