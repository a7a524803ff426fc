import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The menu's top bar: back and the shop logo on the left, the greeting and the cart button on the
// right (2 : 3).
Item {
    id: bar

    required property TakeawayMenuScreenState menu
    property real screenWidth: width

    readonly property real barHeight: Math.max(64, Math.min(96, 0.075 * screenWidth))
    readonly property real textSize: Math.max(14, Math.min(20, 0.018 * screenWidth))
    readonly property real iconSize: Math.max(22, Math.min(32, 0.026 * screenWidth))
    readonly property real sidePadding: Math.max(12, Math.min(28, 0.022 * screenWidth))

    height: barHeight

    Item {
        id: leftPart
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; leftMargin: bar.sidePadding }
        width: (bar.width - 2 * bar.sidePadding) * 2 / 5

        Row {
            id: back
            objectName: "menuBackButton"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: bar.iconSize
                strokeWidth: 2.5
                color: bar.menu.accentColor
                path: Icons.chevronLeft
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "BACK"
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: bar.textSize
            }

            TapHandler { onTapped: bar.menu.goBack() }
        }

        LogoTouchReporter {
            id: logoReporter
            anchors { left: back.right; leftMargin: 8 + bar.sidePadding; verticalCenter: parent.verticalCenter }
            height: bar.barHeight * 0.62
            // The logo fits in a box twice as wide as high, which stays blank without a logo.
            width: Math.min(leftPart.width - back.width - 8 - bar.sidePadding, height * 2)
            longPressAction: function() { bar.menu.openStaffEntry() }

            NetworkImage {
                id: logo
                objectName: "menuLogo"
                anchors.fill: parent
                fillMode: NetworkImage.PreserveAspectFit
                source: bar.menu.logoUrl

                TapHandler {
                    longPressThreshold: 0.8
                    onLongPressed: bar.menu.openStaffEntry()
                }
            }
        }
    }

    Row {
        id: rightPart
        anchors { right: parent.right; rightMargin: bar.sidePadding; verticalCenter: parent.verticalCenter }
        spacing: 8
        layoutDirection: Qt.RightToLeft

        Rectangle {
            id: cartButton
            objectName: "menuCartButton"
            height: Math.max(40, Math.min(58, 0.05 * bar.screenWidth))
            width: cartRow.width + 28
            radius: 12
            color: Theme.white
            border.color: bar.menu.accentColor
            border.width: 2

            Row {
                id: cartRow
                anchors.centerIn: parent
                spacing: 8

                PathIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: bar.iconSize
                    color: bar.menu.accentColor
                    path: "M2.5 4h2.6l2.3 11h11l2.1-8.2H6.3 M9.3 20a1.3 1.3 0 1 0 .1 0 M17 20a1.3 1.3 0 1 0 .1 0"
                }
                Text {
                    objectName: "menuCartCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.menu.cartCount
                    color: bar.menu.accentColor
                    font.family: Theme.fontFamily
                    font.weight: Font.ExtraBold
                    font.pixelSize: bar.textSize
                }
            }

            TapHandler { onTapped: bar.menu.openCart() }
        }

        Row {
            id: greeting
            objectName: "menuGreeting"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            readonly property real room: (bar.width - 2 * bar.sidePadding) * 3 / 5 - cartButton.width - 8

            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: bar.iconSize * 0.9
                color: Theme.grey700
                path: Icons.person
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, greeting.room - bar.iconSize - 6))
                text: bar.menu.greeting
                color: Theme.grey700
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: bar.textSize * 0.9
            }
        }
    }
}
