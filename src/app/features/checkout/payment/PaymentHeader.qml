import QtQuick
import Kiosk

// The payment screen's top bar: the logo (a long press opens the staff PIN entry), the blinking
// test badge in test mode, and the amount pill.
Rectangle {
    id: header

    required property PaymentScreenState screenState
    required property real screenWidth
    required property real screenHeight
    readonly property real sideMargin: Math.max(20, Math.min(0.06 * screenWidth, 48))
    readonly property real logoHeight: Math.max(28, Math.min(0.05 * screenHeight, 46))

    height: logoHeight + 24
    color: Theme.white

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.grey200
    }

    LogoTouchReporter {
        anchors { left: parent.left; leftMargin: header.sideMargin; verticalCenter: parent.verticalCenter }
        height: header.logoHeight
        width: header.logoHeight * 3
        visible: header.screenState.logoUrl.length > 0
        longPressAction: function() { header.screenState.openStaffEntry() }

        NetworkImage {
            objectName: "paymentLogo"
            anchors.fill: parent
            source: header.screenState.logoUrl
            fillMode: NetworkImage.PreserveAspectFit
            TapHandler {
                longPressThreshold: 0.5
                onLongPressed: header.screenState.openStaffEntry()
            }
        }
    }

    Row {
        anchors { right: parent.right; rightMargin: header.sideMargin; verticalCenter: parent.verticalCenter }
        spacing: 16

        BlinkingTestBadge {
            anchors.verticalCenter: parent.verticalCenter
            visible: header.screenState.testMode
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: amount.implicitWidth + 32
            height: amount.implicitHeight + 12
            radius: 24
            color: Qt.rgba(header.screenState.brandColor.r, header.screenState.brandColor.g, header.screenState.brandColor.b, 0.1)

            Text {
                id: amount
                objectName: "paymentAmount"
                anchors.centerIn: parent
                text: header.screenState.amountPillText
                color: header.screenState.brandColor
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: Math.max(18, Math.min(0.045 * header.screenWidth, 26))
            }
        }
    }
}
