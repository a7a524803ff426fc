import QtQuick
import Kiosk

// The download's dialog: "Downloading Update", a bar that moves until the size is known and then
// fills, and the status line. It closes when the update closes it, never by a tap.
Item {
    id: dialog
    objectName: "updateProgressDialog"

    property int routeId: -1
    property color accentColor: Theme.brand
    property bool dismissible: false
    required property AppUpdate update

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        TapHandler {}
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 340
        height: column.implicitHeight + 56
        radius: 20
        color: Theme.white
        border.width: 1
        border.color: Theme.black8

        Column {
            id: column
            x: 28
            y: 28
            width: parent.width - 56
            spacing: 18

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Downloading Update"
                color: Theme.black
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Theme.titleSmall
            }
            Item {
                id: bar
                objectName: "updateProgressBar"
                readonly property bool indeterminate: dialog.update.progress <= 0
                width: parent.width
                height: 8
                clip: true
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: Theme.grey200
                }
                Rectangle {
                    visible: !bar.indeterminate
                    width: Math.min(1, Math.max(0, dialog.update.progress)) * parent.width
                    height: parent.height
                    radius: 4
                    color: dialog.accentColor
                }
                Rectangle {
                    id: runner
                    visible: bar.indeterminate
                    width: parent.width * 0.35
                    height: parent.height
                    radius: 4
                    color: dialog.accentColor
                    XAnimator on x {
                        running: bar.indeterminate
                        from: -runner.width
                        to: bar.width
                        duration: 1200
                        loops: Animation.Infinite
                    }
                }
            }
            Text {
                objectName: "updateStatusLine"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.update.statusLine
                color: Theme.grey600
                font.family: Theme.fontFamily
                font.weight: Font.Medium
                font.pixelSize: Theme.bodySmall
            }
        }
    }
}
