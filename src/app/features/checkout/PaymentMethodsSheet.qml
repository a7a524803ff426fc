import QtQuick
import Kiosk
import "checkout_icons.js" as Icons

// "Select Payment Method": one button per route on offer; a tap closes the sheet with that route.
// The red close button on the top edge, a tap outside or a drag down close it without a choice.
BottomSheet {
    id: root
    objectName: "paymentMethodsSheet"

    // Each option: route (int), icon ("creditCard", "contactless", "wallet"), label, green (bool).
    property var options: []
    property color accentColor: Theme.brand
    readonly property real margin: Math.max(20, Math.min(root.width * 0.06, 40))

    showHandle: false

    Rectangle {
        objectName: "paymentMethodsClose"
        x: (parent.width - width) / 2
        y: -height / 2
        z: 1
        width: 48
        height: 48
        radius: 24
        color: closeTap.pressed ? Theme.red700 : Theme.red600
        border.color: Theme.white
        border.width: 3

        PathIcon {
            anchors.centerIn: parent
            size: 24
            strokeWidth: 3
            path: Icons.close
            color: Theme.white
        }
        TapHandler { id: closeTap; margin: 8; onTapped: root.close() }
    }

    Column {
        x: root.margin
        width: parent.width - 2 * root.margin
        topPadding: 44
        bottomPadding: 64
        spacing: 16

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Select Payment Method"
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: Theme.headlineMedium
            bottomPadding: 8
        }

        Repeater {
            model: root.options

            Rectangle {
                id: option
                required property int index
                required property var modelData
                readonly property color fill: modelData.green ? Theme.green600 : root.accentColor

                objectName: "paymentOption:" + index
                width: parent.width
                height: 64
                radius: 16
                color: optionTap.pressed ? Qt.darker(fill, 1.15) : fill

                PathIcon {
                    id: optionIcon
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    size: 26
                    path: Icons[option.modelData.icon]
                    color: Theme.white
                }
                Text {
                    anchors { left: optionIcon.right; leftMargin: 16; right: chevron.left; rightMargin: 12
                              verticalCenter: parent.verticalCenter }
                    text: option.modelData.label
                    color: Theme.white
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.bodyMedium
                }
                PathIcon {
                    id: chevron
                    anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                    size: 24
                    path: Icons.chevronRight
                    color: Theme.white
                }
                TapHandler { id: optionTap; onTapped: root.close(option.modelData.route) }
            }
        }
    }
}
