import QtQuick
import QtQuick.Shapes
import Kiosk
import "cart_icons.js" as CartIcons

// What the cart shows without lines: a way back to the menu.
Item {
    id: view
    objectName: "cartEmptyView"

    required property CartScreenState cart

    Column {
        anchors.verticalCenter: parent.verticalCenter
        x: 32
        width: parent.width - 64
        spacing: 20

        // Drawn at its full size: a small icon scaled up would blur.
        Shape {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100
            height: 100
            layer.enabled: true
            layer.samples: 4

            ShapePath {
                scale: Qt.size(100 / 24, 100 / 24)
                strokeColor: Theme.grey400
                strokeWidth: 6
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: CartIcons.cart }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Your cart is empty"
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Theme.titleMedium
        }
        Item { width: 1; height: 4 }
        Rectangle {
            objectName: "cartStartNewOrder"
            width: parent.width
            height: 60
            radius: 16
            color: startTap.pressed ? Qt.darker(view.cart.brandColor, 1.15) : view.cart.brandColor

            Text {
                anchors.centerIn: parent
                text: "Start New Order"
                color: Theme.white
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Theme.bodyMedium
            }
            TapHandler { id: startTap; onTapped: view.cart.leave() }
        }
    }
}
