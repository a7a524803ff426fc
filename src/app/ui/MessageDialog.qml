import QtQuick
import Kiosk

// A failure shown in a dialog: a title, the text to show and one closing button.
Item {
    id: dialog
    objectName: "messageDialog"

    property int routeId: -1
    property string title
    property string message
    property string buttonLabel: "OK"
    property color accentColor: Theme.brand
    property bool dismissible: true

    function close() { Navigator.popRoute(dialog.routeId) }

    Rectangle {
        id: barrier
        anchors.fill: parent
        color: Theme.scrim
        // A tap on the card reaches the barrier too; only one beside it closes the dialog.
        TapOutside {
            outsideOf: card
            enabled: dialog.dismissible
            onTappedOutside: dialog.close()
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.8, 680)
        height: column.implicitHeight + 64
        radius: 24
        color: Theme.white

        Column {
            id: column
            x: 32
            y: 32
            width: parent.width - 64
            spacing: 18

            Text {
                objectName: "messageDialogTitle"
                width: parent.width
                wrapMode: Text.Wrap
                text: dialog.title
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: Theme.headlineSmall
            }
            Text {
                objectName: "messageDialogMessage"
                width: parent.width
                wrapMode: Text.Wrap
                text: dialog.message
                color: Theme.grey700
                lineHeight: 1.3
                font.family: Theme.fontFamily
                font.weight: Font.Medium
                font.pixelSize: Theme.bodyLarge
            }
            Rectangle {
                objectName: "messageDialogButton"
                anchors.right: parent.right
                width: 140
                height: 56
                radius: 14
                color: buttonTap.pressed ? Qt.darker(dialog.accentColor, 1.2) : dialog.accentColor
                Text {
                    anchors.centerIn: parent
                    text: dialog.buttonLabel
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleSmall
                }
                TapHandler { id: buttonTap; onTapped: dialog.close() }
            }
        }
    }
}
