import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The top bar of a back-office screen: "BACK" in the accent colour closes the screen.
Rectangle {
    id: header
    property color accentColor: Theme.brand
    signal back()

    height: 96
    color: Theme.white

    Item {
        objectName: "backOfficeBack"
        anchors { left: parent.left; leftMargin: 24; top: parent.top; bottom: parent.bottom }
        width: backRow.width + 24
        Row {
            id: backRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 30
                path: Icons.chevronLeft
                color: header.accentColor
                strokeWidth: 2.6
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "BACK"
                color: header.accentColor
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Theme.titleMedium
            }
        }
        TapHandler { onTapped: header.back() }
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.grey200
    }
}
