import QtQuick
import Kiosk
import "cart_icons.js" as CartIcons

// "Item Unavailable": the products that leave the cart. Only its "OK" closes it.
BottomSheet {
    id: root
    objectName: "availabilitySheet"

    property var productNames: []
    property color accentColor: Theme.brand

    readonly property real margin: Math.max(20, Math.min(root.width * 0.06, 40))
    readonly property real textSize: Math.max(14, Math.min(root.width * 0.034, 18))

    dismissible: false
    showHandle: false

    Column {
        x: root.margin
        width: parent.width - 2 * root.margin
        topPadding: root.margin
        bottomPadding: root.margin
        spacing: 14

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Item Unavailable"
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: root.textSize + 6
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "The following item(s) are no longer available and will be removed from your cart."
            color: Theme.grey700
            lineHeight: 1.3
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: root.textSize
        }

        Repeater {
            model: root.productNames

            Rectangle {
                required property int index
                required property string modelData
                objectName: "availabilityItem:" + index
                width: parent.width
                height: itemRow.height + 24
                radius: 12
                color: Theme.red50
                border.color: Theme.red200

                Row {
                    id: itemRow
                    anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                    spacing: 10

                    PathIcon { anchors.verticalCenter: parent.verticalCenter; size: root.textSize + 6; color: Theme.red600; path: CartIcons.removeCircle }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: root.width - 2 * root.margin - 60 - root.textSize
                        text: parent.parent.modelData
                        color: Theme.grey900
                        wrapMode: Text.Wrap
                        font.family: Theme.fontFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: root.textSize
                    }
                }
            }
        }

        Item { width: 1; height: 4 }

        Rectangle {
            objectName: "availabilityOk"
            width: parent.width
            height: Math.max(52, Math.min(root.width * 0.12, 64))
            radius: 14
            color: okTap.pressed ? Qt.darker(root.accentColor, 1.15) : root.accentColor

            Text {
                anchors.centerIn: parent
                text: "OK"
                color: Theme.white
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: root.textSize + 1
            }
            TapHandler { id: okTap; onTapped: root.close(true) }
        }
    }
}
