import QtQuick
import Kiosk
import "../../ui/icons.js" as UiIcons

// The top bar of the back-office screens: "BACK" closes the screen.
Rectangle {
    id: header

    property color accentColor: Theme.brand
    signal back()

    implicitHeight: 112
    color: Theme.white

    Item {
        objectName: "backOfficeBack"
        anchors { left: parent.left; leftMargin: 32; verticalCenter: parent.verticalCenter }
        width: backRow.width + 24
        height: parent.height
        Row {
            id: backRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 34
                path: UiIcons.chevronLeft
                color: header.accentColor
                strokeWidth: 2.6
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "BACK"
                color: header.accentColor
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Theme.titleLarge
            }
        }
        TapHandler { onTapped: header.back() }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.grey200
    }
}
