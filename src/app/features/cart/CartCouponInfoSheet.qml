import QtQuick
import Kiosk
import "cart_icons.js" as CartIcons

// "Coupon Information": which products the coupon covers and which it leaves out.
BottomSheet {
    id: root
    objectName: "couponInfoSheet"

    property string message
    property var eligibleNames: []
    property var excludedNames: []
    property color accentColor: Theme.brand

    readonly property real margin: Math.max(20, Math.min(root.width * 0.06, 40))
    readonly property real textSize: Math.max(14, Math.min(root.width * 0.034, 18))

    component NameList: Column {
        id: list
        property string heading
        property var names: []
        property color tint
        property string icon

        width: parent.width
        spacing: 8
        visible: names.length > 0

        Row {
            spacing: 8
            PathIcon { anchors.verticalCenter: parent.verticalCenter; size: root.textSize + 4; color: list.tint; path: list.icon }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: list.heading
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: root.textSize
            }
        }
        Repeater {
            model: list.names
            Row {
                required property string modelData
                x: 12
                spacing: 10
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 8; height: 8; radius: 4; color: list.tint }
                Text {
                    width: list.width - 40
                    text: parent.modelData
                    color: Theme.grey700
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: root.textSize - 1
                }
            }
        }
    }

    Column {
        x: root.margin
        width: parent.width - 2 * root.margin
        bottomPadding: root.margin
        spacing: 16

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Coupon Information"
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: root.textSize + 6
        }
        Text {
            objectName: "couponInfoMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            color: Theme.grey700
            lineHeight: 1.3
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: root.textSize
        }

        // Long lists scroll.
        Flickable {
            width: parent.width
            height: Math.min(lists.height, root.height * 0.45)
            contentHeight: lists.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: lists
                width: parent.width
                spacing: 16

                NameList {
                    heading: "Eligible Items (Discount Applied):"
                    names: root.eligibleNames
                    tint: Theme.green600
                    icon: CartIcons.checkCircle
                }
                NameList {
                    heading: "Excluded Items (No Discount):"
                    names: root.excludedNames
                    tint: Theme.red600
                    icon: CartIcons.cancelCircle
                }
            }
        }

        Rectangle {
            objectName: "couponInfoOkay"
            width: parent.width
            height: Math.max(52, Math.min(root.width * 0.12, 64))
            radius: height / 2
            color: okayTap.pressed ? Qt.darker(root.accentColor, 1.15) : root.accentColor

            Text {
                anchors.centerIn: parent
                text: "Okay"
                color: Theme.white
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: root.textSize + 1
            }
            TapHandler { id: okayTap; onTapped: root.close() }
        }
    }
}
