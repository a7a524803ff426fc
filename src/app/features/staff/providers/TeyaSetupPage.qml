import QtQuick
import Kiosk

// The Teya sign-in: connecting, the error with "Retry", or the device login with its QR code,
// user code and countdown, on a white card under the staff bar.
Rectangle {
    id: page
    objectName: "teyaSetupPage"
    property int routeId: -1
    property string clientId
    property string clientSecret
    property color accentColor: Theme.brand
    property var currentTerminal: null
    property var connectAction
    // For the tests that drive the page through its state.
    readonly property alias pageState: pageState
    color: Theme.grey100

    TeyaSetupPageState {
        id: pageState
        objectName: "teyaSetupState"
        routeId: page.routeId
        clientId: page.clientId
        clientSecret: page.clientSecret
        accentColor: page.accentColor
        currentTerminal: page.currentTerminal
        connectAction: page.connectAction
        Component.onCompleted: authenticate()
    }

    ProviderPageHeader {
        id: header
        accent: page.accentColor
        screenHeight: page.height
        onBack: pageState.cancel()
    }

    Item {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }

        Rectangle {
            id: card
            anchors.centerIn: parent
            width: Math.min(500, parent.width - 32)
            height: content.height + 64
            radius: 20
            color: Theme.white
            border.color: Theme.grey200

            Column {
                id: content
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 32 }
                spacing: 24

                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Teya POSLink Setup"
                    color: Theme.grey900
                    font.family: Theme.fontFamily
                    font.weight: Font.ExtraBold
                    font.pixelSize: Theme.headlineMedium
                }

                Rectangle {
                    objectName: "teyaSetupError"
                    visible: pageState.errorText.length > 0
                    width: parent.width
                    height: Math.min(errorText.implicitHeight + 32, 180)
                    radius: 12
                    color: Theme.red50
                    border.color: Theme.red200

                    Flickable {
                        anchors.fill: parent
                        anchors.margins: 16
                        clip: true
                        contentHeight: errorText.implicitHeight
                        boundsBehavior: Flickable.StopAtBounds
                        Text {
                            id: errorText
                            objectName: "teyaSetupErrorText"
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: pageState.errorText
                            color: Theme.red700
                            font.family: Theme.fontFamily
                            font.weight: Font.Medium
                            font.pixelSize: Theme.bodyMedium
                        }
                    }
                }

                Column {
                    objectName: "teyaSetupConnecting"
                    visible: pageState.step === "auth" && pageState.loading
                    width: parent.width
                    spacing: 16
                    Spinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: page.accentColor
                        size: 52
                        strokeWidth: 2
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "Connecting to Teya..."
                        color: Theme.grey600
                        font.family: Theme.fontFamily
                        font.weight: Font.Medium
                        font.pixelSize: Theme.bodyLarge
                    }
                }

                Rectangle {
                    objectName: "teyaSetupRetry"
                    visible: pageState.step === "auth" && !pageState.loading
                    width: parent.width
                    height: 56
                    radius: 12
                    color: page.accentColor
                    Text {
                        anchors.centerIn: parent
                        text: "Retry"
                        color: Theme.white
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: Theme.titleSmall
                    }
                    TapHandler { onTapped: pageState.authenticate() }
                }

                Column {
                    objectName: "teyaSetupDeviceLogin"
                    visible: pageState.step === "device_auth"
                    width: parent.width
                    spacing: 18

                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: "Scan with your phone to authorise"
                        color: Theme.grey800
                        font.family: Theme.fontFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: Theme.titleSmall
                    }

                    Rectangle {
                        objectName: "teyaSetupQr"
                        visible: pageState.qrImage.length > 0
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 232
                        height: 232
                        radius: 12
                        color: Theme.white
                        border.color: Theme.grey200
                        Image {
                            anchors.fill: parent
                            anchors.margins: 16
                            source: pageState.qrImage
                            fillMode: Image.PreserveAspectFit
                            smooth: false
                        }
                    }

                    Text {
                        objectName: "teyaSetupUserCode"
                        visible: pageState.userCode.length > 0
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "Code: " + pageState.userCode
                        color: Theme.grey900
                        font.family: Theme.fontFamily
                        font.weight: Font.Black
                        font.letterSpacing: 4
                        font.pixelSize: Theme.headlineLarge
                    }

                    Text {
                        objectName: "teyaSetupCountdown"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "Expires In: " + pageState.countdownText
                        color: Theme.red600
                        font.family: Theme.fontFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: Theme.bodyLarge
                    }

                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "Waiting for approval..."
                        color: Theme.grey600
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyMedium
                    }

                    Spinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: page.accentColor
                        size: 24
                        strokeWidth: 2
                    }

                    Rectangle {
                        objectName: "teyaSetupCancel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 160
                        height: 48
                        radius: 12
                        color: Theme.white
                        border.color: Theme.grey300
                        Text {
                            anchors.centerIn: parent
                            text: "Cancel"
                            color: Theme.grey700
                            font.family: Theme.fontFamily
                            font.weight: Font.DemiBold
                            font.pixelSize: Theme.bodyLarge
                        }
                        TapHandler { onTapped: pageState.cancel() }
                    }
                }
            }
        }
    }
}
