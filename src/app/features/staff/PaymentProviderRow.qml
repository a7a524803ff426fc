import QtQuick
import Kiosk
import "staff_icons.js" as StaffIcons

// One card provider in the integrations section: its symbol, name and state, a badge when it is
// set up (with its details below) or a chevron when it is not. The Worldpay details end with
// "Refresh Token" and "Disconnect".
Rectangle {
    id: row

    property var model: ({})
    property color accentColor: Theme.brand
    property real screenWidth: 1080

    readonly property bool configured: model.configured === true
    readonly property bool expired: model.expired === true
    readonly property color tone: expired ? Theme.red600 : configured ? Theme.green600 : accentColor
    readonly property real iconTile: Math.max(34, Math.min(46, 0.052 * screenWidth))
    readonly property real titleSize: Math.max(14, Math.min(20, 0.024 * screenWidth))
    readonly property real subtitleSize: Math.max(12, Math.min(16, 0.019 * screenWidth))
    readonly property real chevronSize: Math.max(16, Math.min(22, 0.026 * screenWidth))

    signal tapped()
    signal refreshTapped()
    signal disconnectTapped()

    objectName: "providerRow_" + (model.provider || "")
    width: parent ? parent.width : 800
    height: body.implicitHeight + 32
    radius: 16
    color: expired ? Theme.red50 : configured ? Theme.green50 : Theme.white
    border.width: configured ? 2 : 1
    border.color: expired ? Theme.red500 : configured ? Theme.green600 : Theme.grey200
    Behavior on color { ColorAnimation { duration: 180 } }
    Behavior on border.color { ColorAnimation { duration: 180 } }

    TapHandler { onTapped: row.tapped() }

    Column {
        id: body
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(row.iconTile, titles.implicitHeight)

            Rectangle {
                id: tile
                anchors.verticalCenter: parent.verticalCenter
                width: row.iconTile
                height: width
                radius: 10
                color: Qt.rgba(row.tone.r, row.tone.g, row.tone.b, 0.12)
                PathIcon {
                    anchors.centerIn: parent
                    size: row.iconTile / 2
                    path: StaffIcons.providerIcon(row.model.provider)
                    color: row.tone
                }
            }
            Column {
                id: titles
                anchors { left: tile.right; leftMargin: 14; right: trailing.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 2
                Text {
                    width: parent.width
                    text: row.model.title || ""
                    elide: Text.ElideRight
                    color: Theme.grey900
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: row.titleSize
                }
                Text {
                    objectName: "providerSubtitle_" + (row.model.provider || "")
                    width: parent.width
                    text: row.model.subtitle || ""
                    elide: Text.ElideRight
                    color: row.model.provider === "worldpay" && row.configured ? row.tone : Theme.grey500
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: row.subtitleSize
                }
            }
            Item {
                id: trailing
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: row.configured ? badge.width : row.chevronSize
                height: row.configured ? badge.height : row.chevronSize
                Rectangle {
                    id: badge
                    objectName: "providerBadge_" + (row.model.provider || "")
                    visible: row.configured
                    width: badgeText.implicitWidth + 20
                    height: badgeText.implicitHeight + 10
                    radius: height / 2
                    color: row.tone
                    Text {
                        id: badgeText
                        objectName: "providerBadgeText_" + (row.model.provider || "")
                        anchors.centerIn: parent
                        text: row.model.badge || ""
                        color: Theme.white
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: row.subtitleSize - 1
                    }
                }
                PathIcon {
                    visible: !row.configured
                    size: row.chevronSize
                    path: StaffIcons.chevronRight
                    color: Theme.grey400
                }
            }
        }

        Rectangle {
            objectName: "providerDetails_" + (row.model.provider || "")
            visible: row.configured
            width: parent.width
            height: details.implicitHeight + 24
            radius: 12
            color: Theme.white
            border.color: Qt.rgba(row.tone.r, row.tone.g, row.tone.b, 0.3)
            border.width: 1

            Column {
                id: details
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6

                Repeater {
                    model: row.model.details || []
                    Text {
                        required property string modelData
                        width: details.width
                        text: modelData
                        elide: Text.ElideRight
                        color: Theme.grey700
                        font.family: Theme.fontFamily
                        font.weight: Font.Medium
                        font.pixelSize: row.subtitleSize
                    }
                }
                Row {
                    visible: (row.model.tokenText || "").length > 0
                    spacing: 6
                    PathIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        size: row.subtitleSize + 2
                        path: row.model.tokenExpired ? StaffIcons.alertCircle : StaffIcons.clock
                        color: row.model.tokenExpired ? Theme.red600 : Theme.grey500
                    }
                    Text {
                        objectName: "worldpayTokenLine"
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.model.tokenText || ""
                        color: row.model.tokenExpired ? Theme.red600 : Theme.grey500
                        font.family: Theme.fontFamily
                        font.weight: Font.Medium
                        font.pixelSize: row.subtitleSize
                    }
                }
                Row {
                    visible: row.model.worldpayButtons === true
                    topPadding: 6
                    width: parent.width
                    spacing: 12

                    Rectangle {
                        objectName: "worldpayRefreshToken"
                        width: (parent.width - parent.spacing) / 2
                        height: 48
                        radius: 12
                        color: row.accentColor
                        Text {
                            anchors.centerIn: parent
                            text: "Refresh Token"
                            color: Theme.white
                            font.family: Theme.fontFamily
                            font.weight: Font.Bold
                            font.pixelSize: row.subtitleSize
                        }
                        TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: row.refreshTapped() }
                    }
                    Rectangle {
                        objectName: "worldpayDisconnect"
                        width: (parent.width - parent.spacing) / 2
                        height: 48
                        radius: 12
                        color: Theme.red100
                        Text {
                            anchors.centerIn: parent
                            text: "Disconnect"
                            color: Theme.red600
                            font.family: Theme.fontFamily
                            font.weight: Font.Bold
                            font.pixelSize: row.subtitleSize
                        }
                        TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: row.disconnectTapped() }
                    }
                }
            }
        }
    }
}
