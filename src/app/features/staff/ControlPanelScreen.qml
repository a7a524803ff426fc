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
    color: "#F3F4F6"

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
        color: "#ffffff"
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
                    color: KioskTheme.seed
                    strokeWidth: 2.6
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Back"
                    color: "#1F2937"
                    font.family: "Montserrat"
                    font.weight: Font.DemiBold
                    font.pixelSize: 24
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
            color: "#111827"
            font.family: "Montserrat"
            font.weight: Font.ExtraBold
            font.pixelSize: 48
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: screenState.versionText
            color: "#6B7280"
            font.family: "Montserrat"
            font.weight: Font.Medium
            font.pixelSize: 22
        }
    }
}
