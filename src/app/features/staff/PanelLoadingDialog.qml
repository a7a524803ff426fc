import QtQuick
import Kiosk

// A spinner over the panel while a call to the provider is outstanding. It cannot be dismissed:
// the flow that opened it closes it by its route id.
Item {
    id: dialog
    objectName: "panelLoadingDialog"

    property int routeId: -1
    property string text
    property color accentColor: Theme.brand

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        // Takes the taps beside the box, so nothing beneath reacts while the call runs.
        TapHandler {}
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.max(260, label.implicitWidth + 64)
        height: 180
        radius: 20
        color: Theme.white

        Item {
            id: spinner
            anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 36 }
            width: 52
            height: 52
            Repeater {
                model: 8
                Rectangle {
                    required property int index
                    x: spinner.width / 2 - width / 2 + Math.cos(index * Math.PI / 4) * 20
                    y: spinner.height / 2 - height / 2 + Math.sin(index * Math.PI / 4) * 20
                    width: 8
                    height: 8
                    radius: 4
                    color: dialog.accentColor
                    opacity: 0.2 + 0.8 * index / 7
                }
            }
            RotationAnimation on rotation {
                loops: Animation.Infinite
                from: 0
                to: 360
                duration: 1000
            }
        }
        Text {
            id: label
            objectName: "panelLoadingText"
            anchors { horizontalCenter: parent.horizontalCenter; top: spinner.bottom; topMargin: 24 }
            text: dialog.text
            color: Theme.grey800
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Theme.bodyLarge
        }
    }
}
