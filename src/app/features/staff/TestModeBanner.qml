import QtQuick
import Kiosk
import "staff_icons.js" as StaffIcons

// A pulsing amber strip telling staff that card payments run against the providers' test
// systems. One pulse every 1.4 s, for as long as it is shown.
Item {
    id: banner
    objectName: "testModeBanner"

    property real t: 0

    function mix(from, to, amount) {
        return Qt.rgba(from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount,
                       from.b + (to.b - from.b) * amount, 1)
    }
    function faded(colour, opacity) {
        return Qt.rgba(colour.r, colour.g, colour.b, opacity)
    }

    width: parent ? parent.width : 800
    height: strip.height + 14

    SequentialAnimation on t {
        loops: Animation.Infinite
        running: banner.visible
        NumberAnimation { from: 0; to: 1; duration: 700 }
        NumberAnimation { from: 1; to: 0; duration: 700 }
    }

    // The soft amber shadow.
    Rectangle {
        x: strip.x - 2
        y: strip.y + 3
        width: strip.width + 4
        height: strip.height + 2
        radius: strip.radius + 2
        color: banner.faded(Theme.amber600, 0.08 + 0.12 * banner.t)
    }

    Rectangle {
        id: strip
        width: parent.width
        height: 56
        radius: 12
        color: banner.faded(Theme.amberPale, 0.85 + 0.15 * banner.t)
        border.width: 1.5
        border.color: banner.faded(Theme.amber600, 0.5 + 0.5 * banner.t)

        Row {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 12
            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 26
                path: StaffIcons.flask
                color: banner.mix(Theme.amber600, Theme.red500, banner.t)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "TEST MODE ACTIVE"
                color: banner.mix(Theme.amber700, Theme.red600, banner.t)
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.letterSpacing: 2.5
                font.pixelSize: Theme.bodyLarge
            }
        }

        Rectangle {
            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            width: chipText.implicitWidth + 20
            height: 28
            radius: 8
            color: banner.faded(Theme.amber600, 0.12 + 0.12 * banner.t)
            Text {
                id: chipText
                anchors.centerIn: parent
                text: "TEST"
                color: Theme.amber600
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.letterSpacing: 1.5
                font.pixelSize: Theme.bodySmall
            }
        }
    }
}
