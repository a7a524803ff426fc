import QtQuick
import Kiosk
import "../staff_icons.js" as StaffIcons

// The update section's notice that the last update was not installed: a red-edged card with an
// alert symbol, the title, and the version and the reason below it.
Rectangle {
    id: notice
    objectName: "updateNotice"

    property string message
    property real screenWidth: 1080

    readonly property real iconTile: Math.max(34, Math.min(46, 0.052 * screenWidth))
    readonly property real titleSize: Math.max(14, Math.min(20, 0.024 * screenWidth))
    readonly property real messageSize: Math.max(12, Math.min(16, 0.019 * screenWidth))

    height: body.implicitHeight + 32
    radius: 16
    color: Theme.red50
    border.width: 1
    border.color: Theme.red300

    Row {
        id: body
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14

        Rectangle {
            id: tile
            width: notice.iconTile
            height: width
            radius: 10
            color: Qt.rgba(Theme.red600.r, Theme.red600.g, Theme.red600.b, 0.12)
            PathIcon {
                anchors.centerIn: parent
                size: notice.iconTile / 2
                path: StaffIcons.alertCircle
                color: Theme.red600
            }
        }
        Column {
            width: body.width - tile.width - body.spacing
            spacing: 4
            Text {
                objectName: "updateNoticeTitle"
                width: parent.width
                text: "Last update not installed"
                color: Theme.red700
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: notice.titleSize
            }
            Text {
                objectName: "updateNoticeText"
                width: parent.width
                text: notice.message
                wrapMode: Text.Wrap
                color: Theme.grey700
                font.family: Theme.fontFamily
                font.weight: Font.Medium
                font.pixelSize: notice.messageSize
            }
        }
    }
}
