pragma ComponentBehavior: Bound

import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The order confirmation: the logo, the order number, how to pay and the total, a thank-you card
// and the countdown line. The whole page slides away to the left before the countdown ends.
Item {
    id: root
    objectName: "orderSuccessScreen"

    property int routeId: -1
    property var screen

    function scaled(fraction, minimum, maximum) {
        return Math.max(minimum, Math.min(maximum, fraction * width))
    }
    readonly property real sideMargin: width < 400 ? 16 : (width < 600 ? 20 : 32)
    readonly property real cardWidth: Math.min(width - 2 * sideMargin, 760)
    readonly property real cardPadding: scaled(0.04, 18, 36)
    readonly property color darkText: Theme.grey900
    readonly property color mutedText: Theme.grey500

    OrderSuccessScreenState {
        id: screenState
        routeId: root.routeId
        screen: root.screen
    }

    component Card: Rectangle {
        width: root.cardWidth
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        radius: 24
        color: Theme.white
        border.color: Theme.grey200
        border.width: 1
    }

    component IconDisc: Rectangle {
        id: disc
        property string path
        property color iconColor
        property real size: 56
        width: size
        height: size
        radius: size / 2

        PathIcon {
            anchors.centerIn: parent
            size: disc.size * 0.5
            path: disc.path
            color: disc.iconColor
        }
    }

    // Three short strokes beside the order number, spreading as they near it.
    component AngleDecor: Column {
        id: decor
        property bool isLeft
        spacing: 10

        Repeater {
            model: screenState._buildAngleDecor(decor.isLeft)
            Rectangle {
                required property real modelData
                width: 14
                height: 2.5
                radius: 1.25
                color: Theme.orange500
                rotation: modelData
                antialiasing: true
            }
        }
    }

    Rectangle {
        id: page
        width: root.width
        height: root.height
        color: Theme.grey100
        transform: Translate {
            x: screenState.slideOffset.x * page.width
            y: screenState.slideOffset.y * page.height
            Behavior on x { NumberAnimation { duration: screenState.slideMs; easing.type: Easing.InQuad } }
        }

        Flickable {
            id: content
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, column.height)
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                width: content.width
                y: Math.max(0, (content.height - height) / 2)
                topPadding: 16
                bottomPadding: 40
                spacing: root.scaled(0.03, 16, 32)

                Item {
                    id: logoBand
                    width: root.cardWidth
                    height: 56
                    anchors.horizontalCenter: parent.horizontalCenter

                    LogoTouchReporter {
                        anchors.centerIn: parent
                        width: parent.width * 0.5
                        height: parent.height
                        visible: screenState.logoUrl.length > 0
                        longPressAction: function() { screenState.openStaffEntry() }

                        NetworkImage {
                            objectName: "orderSuccessLogo"
                            anchors.fill: parent
                            source: screenState.logoUrl
                            fillMode: NetworkImage.PreserveAspectFit
                            TapHandler {
                                longPressThreshold: 0.5
                                onLongPressed: screenState.openStaffEntry()
                            }
                        }
                    }
                }

                Card {
                    height: numberColumn.height

                    Column {
                        id: numberColumn
                        width: parent.width
                        topPadding: root.cardPadding
                        bottomPadding: root.cardPadding
                        spacing: 12

                        IconDisc {
                            anchors.horizontalCenter: parent.horizontalCenter
                            size: root.scaled(0.06, 48, 68)
                            color: Theme.orange50
                            path: Icons.receipt
                            iconColor: Theme.orange500
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "ORDER NUMBER"
                            color: root.mutedText
                            font.family: Theme.fontFamily
                            font.weight: Font.Bold
                            font.pixelSize: root.scaled(0.02, 13, 18)
                            font.letterSpacing: 3
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 20

                            AngleDecor { isLeft: true; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                objectName: "orderSuccessNumber"
                                width: Math.min(implicitWidth, root.cardWidth - 2 * root.cardPadding - 68)
                                text: screenState.orderNumber
                                color: root.darkText
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 32
                                font.family: Theme.fontFamily
                                font.weight: Font.Black
                                font.pixelSize: 76
                            }
                            AngleDecor { isLeft: false; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }

                Card {
                    id: paymentCard
                    height: paymentHeader.height + tearLine.height + totalPanel.height

                    // Pale green band; its lower corners are squared off.
                    Rectangle {
                        id: paymentHeader
                        width: parent.width
                        height: root.scaled(0.075, 56, 80)
                        radius: paymentCard.radius
                        color: Theme.green100
                        Rectangle {
                            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                            height: paymentCard.radius
                            color: parent.color
                        }
                        Row {
                            anchors.centerIn: parent
                            spacing: 12
                            PathIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                size: root.scaled(0.028, 20, 30)
                                path: Icons.creditCard
                                color: Theme.green700
                            }
                            Text {
                                objectName: "orderSuccessPaymentCaption"
                                anchors.verticalCenter: parent.verticalCenter
                                text: screenState.paymentCaption
                                color: Theme.green700
                                font.family: Theme.fontFamily
                                font.weight: Font.ExtraBold
                                font.pixelSize: root.scaled(0.022, 14, 22)
                                font.letterSpacing: 1.5
                            }
                        }
                    }

                    // The tear line: 40 equal segments, grey and empty in turn.
                    Row {
                        id: tearLine
                        anchors.top: paymentHeader.bottom
                        x: 1
                        width: parent.width - 2
                        height: 18
                        Repeater {
                            model: 40
                            Rectangle {
                                required property int index
                                anchors.verticalCenter: parent.verticalCenter
                                width: tearLine.width / 40
                                height: 2
                                color: index % 2 === 0 ? Theme.grey300 : "transparent"
                            }
                        }
                    }

                    // Green panel; its upper corners are squared off.
                    Rectangle {
                        id: totalPanel
                        anchors.top: tearLine.bottom
                        width: parent.width
                        height: totalColumn.height
                        radius: paymentCard.radius
                        color: Theme.green600
                        Rectangle {
                            anchors { left: parent.left; right: parent.right; top: parent.top }
                            height: paymentCard.radius
                            color: parent.color
                        }
                        Column {
                            id: totalColumn
                            width: parent.width
                            topPadding: root.cardPadding
                            bottomPadding: root.cardPadding
                            spacing: 10

                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: root.scaled(0.05, 40, 56)
                                height: width
                                radius: width / 2
                                color: Theme.white
                                Text {
                                    anchors.centerIn: parent
                                    text: screenState.currencySymbol
                                    color: Theme.green600
                                    font.family: Theme.fontFamily
                                    font.weight: Font.ExtraBold
                                    font.pixelSize: parent.width * 0.5
                                }
                            }
                            Text {
                                objectName: "orderSuccessTotal"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: screenState.totalText
                                color: Theme.white
                                font.family: Theme.fontFamily
                                font.weight: Font.ExtraBold
                                font.pixelSize: root.scaled(0.055, 36, 60)
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                objectName: "orderSuccessTotalCaption"
                                text: screenState.totalCaption
                                color: Theme.green100
                                font.family: Theme.fontFamily
                                font.weight: Font.DemiBold
                                font.pixelSize: root.scaled(0.02, 14, 20)
                            }
                        }
                    }
                }

                // The check mark overlaps the thank-you card's top edge by half its size.
                Item {
                    width: root.cardWidth
                    height: thanksCard.y + thanksCard.height
                    anchors.horizontalCenter: parent.horizontalCenter

                    Card {
                        id: thanksCard
                        y: check.height / 2
                        height: thanksColumn.height

                        Column {
                            id: thanksColumn
                            width: parent.width
                            topPadding: check.height / 2 + 20
                            bottomPadding: root.cardPadding
                            spacing: 14

                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: parent.width - 2 * root.cardPadding
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                text: "Order Placed Successfully!"
                                color: root.darkText
                                font.family: Theme.fontFamily
                                font.weight: Font.ExtraBold
                                font.pixelSize: root.scaled(0.03, 20, 32)
                            }
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 56
                                height: 4
                                radius: 2
                                color: Theme.green600
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: parent.width - 2 * root.cardPadding
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                text: "Thank you for your order"
                                color: root.mutedText
                                font.family: Theme.fontFamily
                                font.weight: Font.Medium
                                font.pixelSize: root.scaled(0.022, 15, 22)
                            }
                            Item { width: 1; height: 4 }
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: parent.width - 2 * root.cardPadding
                                height: footer.implicitHeight + 32
                                radius: 16
                                color: Theme.grey50

                                Row {
                                    id: footer
                                    anchors.centerIn: parent
                                    spacing: 16

                                    IconDisc {
                                        anchors.verticalCenter: parent.verticalCenter
                                        size: root.scaled(0.05, 40, 52)
                                        color: Theme.green100
                                        path: Icons.receipt
                                        iconColor: Theme.green600
                                    }
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 1
                                        height: footerLines.height
                                        color: Theme.grey300
                                    }
                                    Column {
                                        id: footerLines
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 4
                                        Text {
                                            text: "Please collect your receipt"
                                            color: root.darkText
                                            font.family: Theme.fontFamily
                                            font.weight: Font.DemiBold
                                            font.pixelSize: root.scaled(0.02, 14, 20)
                                        }
                                        Text {
                                            text: "Have a great day!"
                                            color: root.mutedText
                                            font.family: Theme.fontFamily
                                            font.weight: Font.Medium
                                            font.pixelSize: root.scaled(0.018, 13, 18)
                                        }
                                    }
                                }
                            }
                        }
                    }

                    IconDisc {
                        id: check
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: root.scaled(0.07, 56, 80)
                        color: Theme.green600
                        border.color: Theme.white
                        border.width: 4
                        path: Icons.check
                        iconColor: Theme.white
                    }
                }

                Text {
                    objectName: "orderSuccessCountdown"
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 8
                    bottomPadding: 8
                    text: screenState.countdownText
                    color: root.mutedText
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.underline: true
                    font.pixelSize: root.scaled(0.02, 14, 20)

                    TapHandler {
                        margin: 12
                        onTapped: screenState.complete()
                    }
                }
            }
        }
    }
}
