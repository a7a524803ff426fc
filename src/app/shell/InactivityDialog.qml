import QtQuick
import Kiosk

// "Are you still Ordering?": the countdown ring with the time left, then "No" and "Yes". A tap on
// the dimmed backdrop does nothing.
Item {
    id: dialog
    objectName: "inactivityDialog"

    property int routeId: -1
    property QtObject callbacks

    readonly property real cardWidth: Math.min(width - 80, 560)

    InactivityDialogState {
        id: state
        routeId: dialog.routeId
        callbacks: dialog.callbacks
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.black
        opacity: 0.54
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: dialog.cardWidth
        height: Math.min(dialog.height - 160, content.implicitHeight + 72)
        radius: 28
        color: Theme.white

        Column {
            id: content
            anchors { top: parent.top; topMargin: 36; left: parent.left; right: parent.right; leftMargin: 32; rightMargin: 32 }
            spacing: 24

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 170
                height: 170

                CountdownRing {
                    anchors.fill: parent
                    fraction: state.fraction
                    color: state.brandColor
                }
                Text {
                    objectName: "inactivityCountdown"
                    anchors.centerIn: parent
                    text: state.countdownText
                    color: Theme.black
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: 38
                }
            }

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Are you still Ordering?"
                color: Theme.black
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Theme.titleSmall
            }

            Row {
                width: parent.width
                spacing: 16

                Rectangle {
                    objectName: "inactivityNo"
                    width: (parent.width - parent.spacing) / 2
                    height: 58
                    radius: 29
                    color: Theme.grey800
                    Text {
                        anchors.centerIn: parent
                        text: "No"
                        color: Theme.white
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: Theme.bodyMedium
                    }
                    TapHandler { onTapped: state.leave() }
                }
                Rectangle {
                    objectName: "inactivityYes"
                    width: (parent.width - parent.spacing) / 2
                    height: 58
                    radius: 29
                    color: state.brandColor
                    Text {
                        anchors.centerIn: parent
                        text: "Yes"
                        color: Theme.white
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: Theme.bodyMedium
                    }
                    TapHandler { onTapped: state.stay() }
                }
            }
        }
    }

    Component.onCompleted: state.start()
}
