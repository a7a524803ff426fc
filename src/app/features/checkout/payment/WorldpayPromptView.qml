import QtQuick
import Kiosk
import "payment_icons.js" as PaymentIcons

// The terminal's prompt, large, under an animation chosen from its words: a padlock with PIN dots
// filling one by one, a pulsing credit card for the chip or a wait, a pulsing card otherwise. Each
// new prompt fades in.
Rectangle {
    id: view

    required property PaymentScreenState screenState
    required property real w
    // The ripple clock, 0 to 1 every 1.6 s.
    required property real ripple
    readonly property color blue: Theme.worldpayBlue
    readonly property int promptCount: screenState.terminal ? screenState.terminal.notificationCount : 0

    function clamp(x, a, b) { return Math.max(a, Math.min(b, x)) }
    function wave(shift) {
        const p = ((ripple - shift) % 1 + 1) % 1
        return Math.max(0, Math.min(1, p < 0.5 ? 2 * p : 2 * (1 - p)))
    }

    color: Theme.white
    onPromptCountChanged: fadeIn.restart()
    Component.onCompleted: fadeIn.restart()

    NumberAnimation {
        id: fadeIn
        target: content
        property: "opacity"
        from: 0; to: 1; duration: 400
        easing.type: Easing.InQuad
    }

    Column {
        id: content
        anchors.centerIn: parent
        width: view.width - 2 * view.clamp(0.1 * view.w, 28, 80)
        spacing: 0

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.screenState.promptAnimation === "pin"
            spacing: view.clamp(0.04 * view.w, 14, 24)

            PulsingCircleIcon {
                objectName: "worldpayPinAnimation"
                anchors.horizontalCenter: parent.horizontalCenter
                width: view.clamp(0.22 * view.w, 80, 130)
                iconFraction: 0.46
                path: PaymentIcons.lock
                iconColor: view.blue
                color: Theme.paleBlue
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                readonly property int filled: Math.floor(4 * view.ripple) % 5
                Repeater {
                    model: 4
                    Item {
                        required property int index
                        width: dot.width + 12
                        height: dot.height
                        Rectangle {
                            id: dot
                            anchors.centerIn: parent
                            width: view.clamp(0.04 * view.w, 14, 22)
                            height: width
                            radius: width / 2
                            border.width: 1.5
                            border.color: view.blue
                            color: index < parent.parent.filled ? view.blue : Theme.paleBlue
                        }
                    }
                }
            }
        }

        PulsingCircleIcon {
            objectName: "worldpayCardAnimation"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.screenState.promptAnimation !== "pin"
            width: view.clamp(0.22 * view.w, 80, 130)
            iconFraction: 0.46
            path: view.screenState.promptAnimation === "chip" ? PaymentIcons.creditCard : PaymentIcons.paymentCard
            iconColor: view.blue
            color: Theme.paleBlue
        }

        Item { width: 1; height: view.clamp(0.06 * view.w, 24, 40) }

        Text {
            objectName: "worldpayPromptText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.screenState.terminal ? view.screenState.terminal.notificationText : ""
            color: view.blue
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: view.clamp(0.055 * view.w, 20, 30)
            font.letterSpacing: 1.5
        }

        Item { width: 1; height: view.clamp(0.025 * view.w, 10, 18) }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            Repeater {
                model: 3
                Item {
                    required property int index
                    width: dotSize + 10
                    height: dotSize
                    readonly property real dotSize: view.clamp(0.018 * view.w, 7, 12)
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.dotSize
                        height: width
                        radius: width / 2
                        color: view.blue
                        opacity: view.wave(0.33 * parent.index)
                    }
                }
            }
        }
    }
}
