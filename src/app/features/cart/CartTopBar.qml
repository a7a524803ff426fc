import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons
import "cart_icons.js" as CartIcons

// The cart's top bar: back and the shop logo on the left, the greeting and the line count on the
// right (2 : 3).
Item {
    id: bar

    required property var page
    required property CartScreenState cart

    readonly property real logoHeight: Math.max(28, Math.min(44, 0.05 * page.height))
    readonly property real padding: page.sideMargin

    height: Math.max(logoHeight, page.scaled(0.035, 20, 30)) + 24

    Item {
        id: leftPart
        anchors { left: parent.left; leftMargin: bar.padding; top: parent.top; bottom: parent.bottom }
        width: (bar.width - 2 * bar.padding) * 2 / 5

        Row {
            id: back
            objectName: "cartBack"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: bar.page.scaled(0.035, 20, 30)
                strokeWidth: 2.5
                color: bar.cart.brandColor
                path: Icons.chevronLeft
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "BACK"
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: bar.page.scaled(0.022, 12, 17)
            }

            TapHandler { onTapped: bar.cart.leave() }
        }

        // Without a logo nothing shows; while it loads its height is kept, and a failed one shows nothing.
        NetworkImage {
            id: logo
            objectName: "cartLogo"
            anchors { left: back.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
            visible: bar.cart.logoUrl.length > 0 && status !== NetworkImage.Error
            height: bar.logoHeight
            width: Math.max(0, Math.min(leftPart.width - back.width - 12, height * 3))
            fillMode: NetworkImage.PreserveAspectFit
            source: bar.cart.logoUrl

            TapHandler {
                longPressThreshold: 0.8
                onLongPressed: bar.cart.openStaffEntry()
            }
        }
    }

    Row {
        id: rightPart
        anchors { right: parent.right; rightMargin: bar.padding; verticalCenter: parent.verticalCenter }
        spacing: 10
        layoutDirection: Qt.RightToLeft

        Rectangle {
            id: badge
            objectName: "cartBadge"
            width: badgeRow.width + 20
            height: badgeRow.height + 12
            radius: 10
            color: Theme.white
            border.color: bar.cart.brandColor
            border.width: 1.5

            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 6

                PathIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: bar.page.scaled(0.03, 18, 26)
                    color: bar.cart.brandColor
                    path: CartIcons.cart
                }
                Text {
                    objectName: "cartLineCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.cart.lineCount
                    color: bar.cart.brandColor
                    font.family: Theme.fontFamily
                    font.weight: Font.ExtraBold
                    font.pixelSize: bar.page.scaled(0.025, 13, 20)
                }
            }
        }

        Row {
            id: greeting
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            readonly property real room: (bar.width - 2 * bar.padding) * 3 / 5 - badge.width - rightPart.spacing

            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: bar.page.scaled(0.025, 14, 20)
                color: Theme.grey700
                path: Icons.person
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, greeting.room - bar.page.scaled(0.025, 14, 20) - 6))
                text: bar.cart.guestText
                color: Theme.grey700
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: bar.page.scaled(0.018, 11, 15)
            }
        }
    }
}
