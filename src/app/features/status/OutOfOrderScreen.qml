pragma ComponentBehavior: Bound

import QtQuick
import Kiosk
import "status_icons.js" as Icons

// The kiosk may not take orders. Light look: the configuration marks the branch, vendor or kiosk as
// not active; dark look: it was stopped for another reason. No controls.
Rectangle {
    id: screen
    objectName: "outOfOrderScreen"
    property int routeId
    readonly property bool wide: width > 600
    readonly property bool light: screenState.light
    readonly property color red: Theme.red600
    function tint(alpha) { return Qt.rgba(red.r, red.g, red.b, alpha) }
    readonly property color textColor: light ? Theme.grey900 : Theme.slate100
    readonly property color mutedColor: light ? Theme.grey500 : Theme.slate400
    readonly property real contentWidth: Math.min(width - (wide ? 192 : 48), 880)

    color: light ? Theme.white : Theme.navy900

    OutOfOrderScreenState { id: screenState }

    // Two large faint red circles and a band over the bottom quarter.
    Item {
        objectName: "outOfOrderBackground"
        anchors.fill: parent
        clip: true

        Rectangle {
            width: screen.width * 0.9
            height: width
            radius: width / 2
            x: -width * 0.35
            y: -width * 0.3
            color: screen.tint(screen.light ? 0.05 : 0.09)
        }
        Rectangle {
            width: screen.width * 0.75
            height: width
            radius: width / 2
            x: screen.width - width * 0.6
            y: screen.height - width * 0.75
            color: screen.tint(screen.light ? 0.05 : 0.09)
        }
        Rectangle {
            width: parent.width
            height: parent.height / 4
            anchors.bottom: parent.bottom
            color: screen.light ? Theme.grey100 : Theme.navy800
            opacity: 0.7
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 2 * content.y)
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: screen.contentWidth
            x: (parent.width - width) / 2
            y: Math.max(screen.wide ? 96 : 40, (screen.height - implicitHeight) / 2)
            spacing: screen.wide ? 44 : 28

            StatusIconDiscs {
                anchors.horizontalCenter: parent.horizontalCenter
                path: Icons.warning
                color: screen.red
                minScale: 0.88
                pulseMs: 1800
            }

            Column {
                width: parent.width
                spacing: 14

                Text {
                    objectName: "outOfOrderTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.light ? "KIOSK UNAVAILABLE" : "OUT OF ORDER"
                    color: screen.red
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 32
                    font.family: Theme.fontFamily
                    font.weight: Font.ExtraBold
                    font.pixelSize: screen.wide ? 92 : 48
                    font.letterSpacing: screen.wide ? 8 : 4
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "SERVICE UNAVAILABLE"
                    color: screen.mutedColor
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: screen.wide ? 28 : 18
                    font.letterSpacing: screen.wide ? 8 : 4
                }
            }

            StatusDivider {
                anchors.horizontalCenter: parent.horizontalCenter
                color: screen.red
            }

            Rectangle {
                width: parent.width
                height: message.implicitHeight + 2 * message.anchors.margins
                radius: 28
                color: screen.light ? Theme.grey100 : Theme.navy800
                border.color: screen.light ? Theme.grey200 : Theme.navy700
                border.width: 2

                Text {
                    id: message
                    objectName: "outOfOrderMessage"
                    anchors.fill: parent
                    anchors.margins: screen.wide ? 40 : 24
                    text: screen.light
                          ? "This kiosk is currently unavailable.\nPlease contact a staff member for assistance."
                          : "This kiosk is currently Out of Order.\nPlease contact a staff member for assistance."
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    lineHeight: 1.3
                    color: screen.light ? Theme.grey700 : Theme.slate300
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: screen.wide ? 34 : 22
                }
            }

            Rectangle {
                objectName: "outOfOrderCard"
                readonly property bool hasRows: screenState.kioskName.length > 0 || screenState.vendorName.length > 0
                                                || screenState.branchName.length > 0
                visible: hasRows
                width: parent.width
                height: rows.implicitHeight + 2 * rows.y
                radius: 28
                color: screen.light ? Theme.white : Theme.navy800
                border.color: screen.light ? Theme.grey200 : Theme.navy700
                border.width: 2

                Column {
                    id: rows
                    x: screen.wide ? 40 : 24
                    y: screen.wide ? 36 : 24
                    width: parent.width - 2 * x
                    spacing: 22

                    Repeater {
                        model: [
                            { icon: Icons.tablet, label: "Kiosk", value: screenState.kioskName },
                            { icon: Icons.store, label: "Vendor", value: screenState.vendorName },
                            { icon: Icons.location, label: "Branch", value: screenState.branchName }
                        ]
                        Row {
                            id: row
                            required property var modelData
                            visible: row.modelData.value.length > 0
                            spacing: 24

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 72
                                height: 72
                                radius: 18
                                color: screen.tint(screen.light ? 0.1 : 0.18)
                                PathIcon {
                                    anchors.centerIn: parent
                                    size: 38
                                    path: row.modelData.icon
                                    color: screen.red
                                }
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                Text {
                                    text: row.modelData.label.toUpperCase()
                                    color: screen.mutedColor
                                    font.family: Theme.fontFamily
                                    font.weight: Font.Bold
                                    font.pixelSize: screen.wide ? 22 : 15
                                    font.letterSpacing: 3
                                }
                                Text {
                                    objectName: "outOfOrder_" + row.modelData.label
                                    width: rows.width - 96
                                    text: row.modelData.value
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: screen.textColor
                                    font.family: Theme.fontFamily
                                    font.weight: Font.DemiBold
                                    font.pixelSize: screen.wide ? 34 : 22
                                }
                            }
                        }
                    }
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    radius: 7
                    color: screen.red
                }
                Text {
                    id: status
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Waiting for service to resume"
                    color: screen.mutedColor
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: screen.wide ? 28 : 18
                }
                // Sized for three dots, so the line does not move as they come and go.
                Text {
                    objectName: "outOfOrderDots"
                    anchors.verticalCenter: parent.verticalCenter
                    width: dotsMetrics.advanceWidth
                    text: screenState.dots
                    color: screen.mutedColor
                    font: status.font

                    TextMetrics {
                        id: dotsMetrics
                        font: status.font
                        text: "..."
                    }
                }
            }
        }
    }
}
