import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The staff control panel's frame until its sections arrive: title, app version and "Back".
Rectangle {
    id: screen
    objectName: "controlPanelScreen"
    property int routeId
    property bool setupMode: false
    property var homeConfig: ({})
    color: Theme.grey100

    ControlPanelScreenState {
        id: screenState
        routeId: screen.routeId
        setupMode: screen.setupMode
        homeConfig: screen.homeConfig
    }

    Rectangle {
        id: header
        width: parent.width
        height: 112
        color: Theme.white
        Item {
            objectName: "controlPanelBack"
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
                    path: Icons.chevronLeft
                    color: Theme.brand
                    strokeWidth: 2.6
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Back"
                    color: Theme.grey800
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: Theme.titleLarge
                }
            }
            TapHandler { onTapped: screenState.back() }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 16
        Text {
            objectName: "controlPanelTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Control Panel"
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: 48
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: screenState.versionText
            color: Theme.grey500
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: Theme.titleMedium
        }
    }
}
