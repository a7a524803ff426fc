pragma ComponentBehavior: Bound

import QtQuick
import Kiosk
import "status_icons.js" as Icons

// Ordering is unavailable while the branch is closed: who and where the kiosk is, the opening hours
// and the branch's time, all in the brand colour. No controls.
Rectangle {
    id: screen
    objectName: "storeClosedScreen"
    property int routeId
    readonly property bool wide: width > 600
    readonly property color brand: screenState.brandColor
    readonly property real contentWidth: Math.min(width - (wide ? 192 : 48), 880)

    color: Theme.white

    StoreClosedScreenState { id: screenState }

    function tint(alpha) {
        return Qt.rgba(brand.r, brand.g, brand.b, alpha)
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
            y: Math.max(screen.wide ? 64 : 32, (screen.height - implicitHeight) / 2)
            spacing: screen.wide ? 34 : 22

            StatusIconDiscs {
                anchors.horizontalCenter: parent.horizontalCenter
                implicitWidth: screen.wide ? 220 : 160
                implicitHeight: implicitWidth
                path: Icons.store
                color: screen.brand
                minScale: 0.9
                pulseMs: 2200
            }

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4

                Repeater {
                    model: ["KIOSK", "CLOSED"]
                    Text {
                        id: title
                        anchors.horizontalCenter: parent.horizontalCenter
                        objectName: "storeClosedTitle" + index
                        required property string modelData
                        required property int index
                        text: title.modelData
                        color: screen.brand
                        font.family: Theme.fontFamily
                        font.weight: Font.ExtraBold
                        font.pixelSize: screen.wide ? 104 : 60
                        font.letterSpacing: screen.wide ? 16 : 9
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 12
                    text: "ORDERING CURRENTLY UNAVAILABLE"
                    color: screen.brand
                    opacity: 0.6
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: screen.wide ? 28 : 18
                    font.letterSpacing: screen.wide ? 6 : 3
                }
            }

            StatusDivider {
                anchors.horizontalCenter: parent.horizontalCenter
                color: screen.brand
            }

            Rectangle {
                width: parent.width
                height: message.implicitHeight + 2 * message.anchors.margins
                radius: 28
                color: screen.tint(0.05)
                border.color: screen.tint(0.25)
                border.width: 2

                Text {
                    id: message
                    objectName: "storeClosedMessage"
                    anchors.fill: parent
                    anchors.margins: screen.wide ? 40 : 24
                    text: "The kiosk is currently unavailable.\nPlease contact a staff member for assistance."
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    lineHeight: 1.3
                    color: screen.brand
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: screen.wide ? 34 : 22
                }
            }

            Rectangle {
                objectName: "storeClosedCard"
                width: parent.width
                height: card.implicitHeight + 2 * card.y
                radius: 28
                color: Theme.white
                border.color: screen.tint(0.18)
                border.width: 2

                Column {
                    id: card
                    x: screen.wide ? 40 : 24
                    y: screen.wide ? 34 : 22
                    width: parent.width - 2 * x
                    spacing: 22

                    Repeater {
                        model: [
                            { icon: Icons.tablet, text: screenState.kioskName, name: "kioskName" },
                            { icon: Icons.business, text: screenState.vendorName, name: "vendorName" },
                            { icon: Icons.location, text: screenState.branchName, name: "branchName" }
                        ]
                        Row {
                            id: row
                            required property var modelData
                            visible: row.modelData.text.length > 0
                            spacing: 24

                            Rectangle {
                                width: 64
                                height: 64
                                radius: 18
                                color: screen.tint(0.1)
                                PathIcon {
                                    anchors.centerIn: parent
                                    size: 36
                                    path: row.modelData.icon
                                    color: screen.brand
                                }
                            }
                            Text {
                                objectName: "storeClosed_" + row.modelData.name
                                anchors.verticalCenter: parent.verticalCenter
                                width: card.width - 88
                                text: row.modelData.text
                                elide: Text.ElideRight
                                color: screen.brand
                                font.family: Theme.fontFamily
                                font.weight: Font.DemiBold
                                font.pixelSize: screen.wide ? 34 : 22
                            }
                        }
                    }

                    Rectangle {
                        visible: screenState.openingHours.length > 0
                        width: parent.width
                        height: 2
                        color: screen.tint(0.12)
                    }

                    Column {
                        objectName: "openingHoursSection"
                        visible: screenState.openingHours.length > 0
                        width: parent.width
                        spacing: 16

                        Row {
                            spacing: 18
                            PathIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 40
                                path: Icons.clock
                                color: screen.brand
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Opening Hours"
                                color: screen.brand
                                font.family: Theme.fontFamily
                                font.weight: Font.Bold
                                font.pixelSize: screen.wide ? 32 : 22
                            }
                        }
                        Text {
                            objectName: "openingHoursText"
                            leftPadding: 58
                            width: parent.width
                            text: screenState.openingHours
                            wrapMode: Text.WordWrap
                            lineHeight: 1.25
                            color: screen.brand
                            opacity: 0.85
                            font.family: Theme.fontFamily
                            font.weight: Font.Medium
                            font.pixelSize: screen.wide ? 28 : 19
                        }
                    }
                }
            }

            Rectangle {
                objectName: "storeClosedClock"
                visible: screenState.clockText.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                width: clockRow.implicitWidth + 72
                height: clockRow.implicitHeight + 36
                radius: height / 2
                color: screen.tint(0.1)
                border.color: screen.tint(0.3)
                border.width: 2

                Row {
                    id: clockRow
                    anchors.centerIn: parent
                    spacing: 16
                    PathIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 40
                        path: Icons.clock
                        color: screen.brand
                    }
                    Text {
                        objectName: "storeClosedClockText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: screenState.clockText
                        color: screen.brand
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: screen.wide ? 40 : 26
                        font.letterSpacing: 2
                    }
                }
            }
        }
    }
}
