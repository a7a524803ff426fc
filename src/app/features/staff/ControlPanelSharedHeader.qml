import QtQuick
import Kiosk
import "staff_icons.js" as StaffIcons

// The top bar of every staff screen: the back control, the shop's logo (else its name) and a
// shortcut to the system settings. Without a backAction the back control closes the screen's own
// route (routeId), else the top one.
Rectangle {
    id: header
    objectName: "controlPanelSharedHeader"

    property color accentColor: Theme.brand
    property string backLabel: "BACK"
    property var backAction: null
    property int routeId: -1
    property real screenHeight: 1920

    function scaled(fraction, base, minimum, maximum) {
        return Math.max(minimum, Math.min(maximum, fraction * base))
    }
    function goBack() {
        if (header.backAction)
            header.backAction()
        else if (header.routeId >= 0)
            Navigator.popRoute(header.routeId)
        else
            Navigator.pop()
    }

    readonly property real arrowSize: scaled(0.035, width, 24, 36)
    readonly property real labelSize: scaled(0.025, width, 14, 20)
    readonly property real logoHeight: scaled(0.05, screenHeight, 32, 48)
    readonly property real gearSize: scaled(0.05, width, 36, 48)

    width: parent ? parent.width : 1080
    height: Math.max(logoHeight, gearSize) + 32
    color: Theme.white

    ControlPanelSharedHeaderState { id: headerState }

    // The soft shadow under the bar.
    Rectangle {
        anchors.top: parent.bottom
        width: parent.width
        height: 6
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.black8 }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    Row {
        id: start
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 16

        Item {
            objectName: "staffHeaderBack"
            width: backRow.width + 16
            height: header.height
            Row {
                id: backRow
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                PathIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: header.arrowSize
                    path: StaffIcons.arrowBack
                    color: header.accentColor
                    strokeWidth: 2.4
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, header.width * 0.25)
                    text: header.backLabel
                    elide: Text.ElideRight
                    color: Theme.grey800
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: header.labelSize
                }
            }
            TapHandler { onTapped: header.goBack() }
        }

        Item {
            id: brandMark
            anchors.verticalCenter: parent.verticalCenter
            readonly property bool hasLogo: headerState.logo.length > 0
            width: hasLogo ? header.logoHeight * 3 : Math.min(kioskName.implicitWidth, header.width * 0.5)
            height: header.logoHeight

            NetworkImage {
                objectName: "staffHeaderLogo"
                anchors.fill: parent
                visible: brandMark.hasLogo && status !== NetworkImage.Error
                source: headerState.logo
                fillMode: NetworkImage.PreserveAspectFit
            }
            Text {
                id: kioskName
                objectName: "staffHeaderName"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                visible: !brandMark.hasLogo
                text: headerState.kioskName
                elide: Text.ElideRight
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: header.labelSize
            }
        }
    }

    Rectangle {
        objectName: "staffHeaderSettings"
        anchors { right: parent.right; rightMargin: 24; verticalCenter: parent.verticalCenter }
        width: header.gearSize
        height: width
        radius: width / 2
        color: Theme.white
        border.color: Theme.grey200
        border.width: 1
        PathIcon {
            anchors.centerIn: parent
            size: parent.width * 0.55
            path: StaffIcons.gear
            color: Theme.grey700
        }
        TapHandler { onTapped: headerState.openSettings() }
    }
}
