import QtQuick
import Kiosk

// "Are you a Loyalty Customer?": "No" registers a guest and goes on to the order-type choice,
// "Yes" only closes the sheet.
BottomSheet {
    id: sheet
    objectName: "loyaltySheet"
    cornerRadius: 28

    LoyaltySheetState {
        id: screenState
        routeId: sheet.routeId
    }

    Column {
        width: parent.width
        topPadding: 8
        bottomPadding: 40
        spacing: 32

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Are you a Loyalty Customer?"
            color: Theme.black
            lineHeight: 1.2
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: Theme.headlineSmall
        }

        Row {
            id: buttons
            x: 24
            width: parent.width - 48
            spacing: 16
            readonly property real buttonWidth: (width - spacing) / 2

            Rectangle {
                objectName: "loyaltyNo"
                width: buttons.buttonWidth
                height: 62
                radius: 14
                color: noTouch.pressed ? Theme.charcoalPressed : Theme.charcoal
                Text {
                    anchors.centerIn: parent
                    visible: !screenState.isRegistering
                    text: "No"
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleSmall
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: screenState.isRegistering
                    size: 30
                    color: Theme.white
                }
                TapHandler {
                    id: noTouch
                    onTapped: screenState.onNoTapped()
                }
            }

            Rectangle {
                objectName: "loyaltyYes"
                width: buttons.buttonWidth
                height: 62
                radius: 14
                color: yesTouch.pressed ? Qt.darker(screenState.brandColor, 1.15) : screenState.brandColor
                Text {
                    anchors.centerIn: parent
                    text: "Yes"
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleSmall
                }
                TapHandler {
                    id: yesTouch
                    onTapped: screenState.onYesTapped()
                }
            }
        }
    }
}
