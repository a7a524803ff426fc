import QtQuick
import Kiosk

// A message sheet: a title, a message and a full-width button that closes only this sheet. It
// tells a customer about a missing choice ("Selection Required") and serves any other short notice.
BottomSheet {
    id: root
    objectName: "selectionRequiredSheet"

    property string title: "Selection Required"
    property string message
    property string buttonText: "OK"
    property color accentColor: Theme.brand

    readonly property real margin: Math.max(20, Math.min(width * 0.05, 48))

    Column {
        x: root.margin
        width: parent.width - 2 * root.margin
        topPadding: 8
        bottomPadding: root.margin
        spacing: 16

        Text {
            objectName: "messageSheetTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.title
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Math.max(20, Math.min(root.width * 0.03, 32))
            color: Theme.grey900
        }

        Text {
            objectName: "messageSheetMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.message
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(15, Math.min(root.width * 0.022, 24))
            lineHeight: 1.2
            color: Theme.grey600
        }

        Item { width: 1; height: 8 }

        Rectangle {
            objectName: "messageSheetButton"
            width: parent.width
            height: Math.max(52, Math.min(root.width * 0.065, 72))
            radius: 14
            color: okArea.pressed ? Qt.darker(root.accentColor, 1.15) : root.accentColor

            Text {
                anchors.centerIn: parent
                text: root.buttonText
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Math.max(16, Math.min(root.width * 0.024, 26))
                color: Theme.white
            }

            TapHandler {
                id: okArea
                onTapped: root.close()
            }
        }
    }
}
