import QtQuick
import Kiosk
import "payment_icons.js" as PaymentIcons

// The card payment screen of the three providers: the header, the step view the terminal's step
// calls for, the offline banner over its bottom and, on the Teya screen, the top "Cancel".
Rectangle {
    id: root
    objectName: "paymentScreen"

    property int routeId: -1
    property var screen
    // The ripple clock of the present-card drawing and the prompt dots: 0 to 1 every 1.6 s.
    property real ripple: 0

    function clamp(x, a, b) { return Math.max(a, Math.min(b, x)) }

    color: Theme.white

    PaymentScreenState {
        id: paymentState
        screen: root.screen
    }

    NumberAnimation on ripple {
        from: 0; to: 1; duration: 1600
        loops: Animation.Infinite
        running: paymentState.view === "presenting" || paymentState.view === "prompt"
    }

    PaymentHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        screenState: paymentState
        screenWidth: root.width
        screenHeight: root.height
    }

    Item {
        id: stepArea
        objectName: "paymentStepArea"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        clip: true

        Loader {
            id: stepView
            objectName: "paymentStepView:" + paymentState.view
            anchors.fill: parent
            sourceComponent: {
                switch (paymentState.view) {
                case "presenting": return presentingView
                case "prompt": return promptView
                case "success": return successView
                case "failed": return failedView
                default: return plainView
                }
            }
            // Teya fades from one step to the next; the others switch at once.
            onSourceComponentChanged: if (paymentState.terminal && paymentState.terminal.provider === "teya") fade.restart()
            NumberAnimation { id: fade; target: stepView; property: "opacity"; from: 0; to: 1; duration: 350 }
        }

        Rectangle {
            objectName: "paymentTopCancel"
            visible: paymentState.topCancelShown
            anchors { top: parent.top; topMargin: 12; right: parent.right; rightMargin: root.clamp(0.06 * root.width, 20, 48) }
            width: topCancelLabel.implicitWidth + 32
            height: topCancelLabel.implicitHeight + 16
            radius: height / 2
            color: Theme.slate100
            Text {
                id: topCancelLabel
                anchors.centerIn: parent
                visible: !(paymentState.terminal && paymentState.terminal.cancelling)
                text: "Cancel"
                color: Theme.slate600
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: 14
            }
            TapHandler { onTapped: paymentState.cancelFromTop() }
        }

        Rectangle {
            objectName: "paymentOfflineBanner"
            visible: paymentState.offline
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: bannerRow.height + 24
            color: Theme.offlineOrange
            Row {
                id: bannerRow
                anchors.centerIn: parent
                spacing: 10
                PathIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    path: PaymentIcons.wifiOff
                    color: Theme.white
                }
                Text {
                    objectName: "paymentOfflineText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: paymentState.offlineText
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: 18
                }
            }
        }
    }

    Component {
        id: plainView
        PaymentStepView { screenState: paymentState; w: root.width }
    }
    Component {
        id: presentingView
        PaymentPresentingView { screenState: paymentState; w: root.width; h: root.height; ripple: root.ripple }
    }
    Component {
        id: promptView
        WorldpayPromptView { screenState: paymentState; w: root.width; ripple: root.ripple }
    }
    Component {
        id: successView
        PaymentSuccessView { screenState: paymentState; w: root.width }
    }
    Component {
        id: failedView
        PaymentFailedView { screenState: paymentState; w: root.width; h: root.height }
    }
}
