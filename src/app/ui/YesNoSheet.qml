import QtQuick
import Kiosk

// A confirmation on a customer screen: a title, a message and two equal pill buttons. "No" closes
// it with false, "Yes" with true; a tap outside or a drag down closes it without a value.
BottomSheet {
    id: root
    objectName: "yesNoSheet"

    property string title
    property string message
    property color accentColor: Theme.brand

    function scaled(fraction, minimum, maximum) {
        return Math.max(minimum, Math.min(maximum, fraction * width))
    }
    readonly property real sideMargin: scaled(0.07, 20, 36)

    cornerRadius: 28

    component PillButton: Rectangle {
        id: pill
        property string label
        property color fill
        signal tapped()

        width: (root.width - 2 * root.sideMargin - 16) / 2
        height: root.scaled(0.13, 48, 66)
        radius: height / 2
        color: pillTap.pressed ? Qt.darker(fill, 1.2) : fill

        Text {
            anchors.centerIn: parent
            text: pill.label
            color: Theme.white
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: root.scaled(0.042, 15, 20)
        }
        TapHandler { id: pillTap; onTapped: pill.tapped() }
    }

    Column {
        x: root.sideMargin
        width: parent.width - 2 * root.sideMargin
        topPadding: 32 - root.handleAreaHeight / 2
        bottomPadding: 82
        spacing: 14

        Text {
            objectName: "yesNoTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.title
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: root.scaled(0.055, 18, 26)
        }
        Text {
            objectName: "yesNoMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            color: Theme.grey700
            lineHeight: 1.5
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: root.scaled(0.038, 14, 18)
        }
        Item { width: 1; height: 10 }
        Row {
            width: parent.width
            spacing: 16

            PillButton {
                objectName: "yesNoNo"
                label: "No"
                fill: Theme.grey900
                onTapped: root.close(false)
            }
            PillButton {
                objectName: "yesNoYes"
                label: "Yes"
                fill: root.accentColor
                onTapped: root.close(true)
            }
        }
    }
}
