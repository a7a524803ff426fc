import QtQuick
import Kiosk

// The answer of the update check: a title and a message, with "Later" and "Update" when a package
// can be downloaded, else one "OK". "Update" closes the sheet with "update".
BottomSheet {
    id: root
    objectName: "updateResultSheet"

    property string title
    property string message
    property bool canUpdate: false
    property color accentColor: Theme.brand

    readonly property real sideMargin: Math.max(20, Math.min(36, 0.07 * width))
    readonly property real buttonHeight: Math.max(48, Math.min(66, 0.13 * width))

    cornerRadius: 28

    component PillButton: Rectangle {
        id: pill
        property string label
        property color fill
        signal tapped()

        height: root.buttonHeight
        radius: height / 2
        color: pillTap.pressed ? Qt.darker(fill, 1.2) : fill

        Text {
            anchors.centerIn: parent
            text: pill.label
            color: Theme.white
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Theme.titleSmall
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
            objectName: "updateResultTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.title
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: Theme.headlineSmall
        }
        Text {
            objectName: "updateResultMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            color: Theme.grey700
            lineHeight: 1.4
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: Theme.bodyLarge
        }
        Item { width: 1; height: 10 }
        Row {
            width: parent.width
            spacing: 16
            visible: root.canUpdate

            PillButton {
                objectName: "updateLater"
                width: (parent.width - parent.spacing) / 2
                label: "Later"
                fill: Theme.grey900
                onTapped: root.close()
            }
            PillButton {
                objectName: "updateStart"
                width: (parent.width - parent.spacing) / 2
                label: "Update"
                fill: root.accentColor
                onTapped: root.close("update")
            }
        }
        PillButton {
            objectName: "updateOk"
            visible: !root.canUpdate
            width: parent.width
            label: "OK"
            fill: root.accentColor
            onTapped: root.close()
        }
    }
}
