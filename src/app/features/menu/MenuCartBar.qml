import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The sticky cart bar under the products while the cart has lines: the number of lines, the total
// and "View Cart". A tap anywhere opens the cart.
Item {
    id: bar

    required property TakeawayMenuScreenState menu
    property bool shown: false
    property real screenWidth: width

    readonly property real barHeight: Math.max(58, Math.min(80, 0.065 * screenWidth))
    readonly property real textSize: Math.max(15, Math.min(22, 0.019 * screenWidth))

    height: shown ? barHeight : 0
    visible: shown
    objectName: "menuCartBar"

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: bar.menu.accentColor

        // Squares off the lower corners: only the top is rounded.
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.radius
            color: parent.color
        }
    }

    Text {
        objectName: "menuCartBarCount"
        anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
        text: bar.menu.cartBarText
        color: Theme.white
        font.family: Theme.fontFamily
        font.weight: Font.Bold
        font.pixelSize: bar.textSize
    }

    Row {
        anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
        spacing: 14

        Text {
            objectName: "menuCartBarTotal"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.menu.cartTotalText
            color: Theme.white
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: bar.textSize
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: bar.barHeight * 0.4
            color: Theme.white
            opacity: 0.5
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "View Cart"
            color: Theme.white
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: bar.textSize
        }
        PathIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: bar.textSize * 1.3
            color: Theme.white
            strokeWidth: 2.5
            path: Icons.arrowRight
        }
    }

    TapHandler { onTapped: bar.menu.openCart() }
}
