import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The order-type choice: a card per enabled type, side by side, under the shop's logo.
Rectangle {
    id: screen
    objectName: "getStartedScreen"
    property int routeId
    color: Theme.white

    readonly property real unit: Math.min(width, height * 0.6)
    function clamp(value, low, high) { return Math.max(low, Math.min(high, value)) }
    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    function iconOf(key) {
        return key === "dine_in" ? Icons.restaurant : key === "takeaway" ? Icons.shoppingBag : Icons.deliveryRider
    }

    GetStartedScreenState {
        id: screenState
        routeId: screen.routeId
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.margins: screen.clamp(screen.width * 0.05, 20, 72)
        opacity: 0
        property real slide: height * 0.06
        transform: Translate { y: content.slide }

        ParallelAnimation {
            running: true
            NumberAnimation { target: content; property: "opacity"; to: 1; duration: 500; easing.type: Easing.OutCubic }
            NumberAnimation { target: content; property: "slide"; to: 0; duration: 500; easing.type: Easing.OutCubic }
        }

        Item {
            id: topBar
            width: parent.width
            height: screen.clamp(screen.unit * 0.14, 64, 140)

            LogoTouchReporter {
                objectName: "getStartedLogo"
                width: parent.width * 0.4
                height: parent.height
                NetworkImage {
                    anchors.fill: parent
                    source: screenState.logo
                    fillMode: NetworkImage.PreserveAspectFit
                    TapHandler {
                        longPressThreshold: 0.5
                        onLongPressed: screenState.openStaffEntry()
                    }
                }
            }

            Row {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: Math.min(implicitWidth, parent.width * 0.6)
                spacing: 10
                layoutDirection: Qt.RightToLeft
                Text {
                    objectName: "guestLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, topBar.width * 0.6 - guestIcon.width - 10)
                    elide: Text.ElideRight
                    text: screenState.guestLoginText
                    color: Theme.grey700
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: screen.clamp(screen.unit * 0.032, 15, 28)
                }
                PathIcon {
                    id: guestIcon
                    anchors.verticalCenter: parent.verticalCenter
                    size: screen.clamp(screen.unit * 0.045, 20, 36)
                    path: Icons.person
                    color: screenState.brandColor
                }
            }
        }

        Column {
            id: body
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
            spacing: screen.clamp(screen.height * 0.014, 8, 28)

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Welcome! Let's get started"
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: screen.clamp(screen.unit * 0.07, 26, 60)
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "How would you like to enjoy your meal today?"
                color: Theme.grey500
                font.family: Theme.fontFamily
                font.weight: Font.Medium
                font.pixelSize: screen.clamp(screen.unit * 0.036, 16, 30)
            }
            Item { width: 1; height: screen.clamp(screen.height * 0.02, 8, 40) }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Text {
                    id: chooseLabel
                    text: "Please Choose"
                    color: Theme.grey900
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: screen.clamp(screen.unit * 0.045, 18, 38)
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: chooseLabel.width * 0.35
                    height: 5
                    radius: 2.5
                    color: screenState.brandColor
                }
            }
            Item { width: 1; height: screen.clamp(screen.height * 0.02, 8, 40) }

            Row {
                id: cards
                width: parent.width
                spacing: screen.clamp(screen.width * 0.03, 12, 40)
                visible: screenState.cards.length > 0
                readonly property real cardWidth: (width - spacing * Math.max(0, screenState.cards.length - 1)) / Math.max(1, screenState.cards.length)

                Repeater {
                    model: screenState.cards
                    Rectangle {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "getStartedCard:" + modelData.key
                        width: cards.cardWidth
                        height: cardColumn.implicitHeight + 2 * cardColumn.padding
                        radius: 24
                        color: cardTouch.pressed ? Theme.grey50 : Theme.white
                        border.width: cardHover.hovered ? 3 : 1.5
                        border.color: cardHover.hovered ? screenState.brandColor : Theme.grey200

                        Rectangle {
                            anchors.fill: parent
                            anchors.topMargin: 6
                            z: -1
                            radius: parent.radius
                            color: cardHover.hovered ? screen.withAlpha(screenState.brandColor, 0.25) : Theme.black8
                        }

                        Column {
                            id: cardColumn
                            readonly property real padding: card.width * 0.08
                            x: padding
                            y: padding
                            width: card.width - 2 * padding
                            spacing: card.width * 0.05

                            Item {
                                width: parent.width
                                height: Math.min(parent.width * 0.8, screen.height * 0.2)
                                readonly property bool hasPicture: card.modelData.image.length > 0 && picture.status !== NetworkImage.Error
                                NetworkImage {
                                    id: picture
                                    anchors.fill: parent
                                    source: card.modelData.image
                                    fillMode: NetworkImage.PreserveAspectFit
                                    visible: parent.hasPicture
                                }
                                Rectangle {
                                    visible: !parent.hasPicture
                                    anchors.centerIn: parent
                                    width: Math.min(parent.width, parent.height)
                                    height: width
                                    radius: width / 2
                                    color: screen.withAlpha(screenState.brandColor, 0.12)
                                    PathIcon {
                                        anchors.centerIn: parent
                                        size: parent.width * 0.5
                                        path: screen.iconOf(card.modelData.key)
                                        color: screenState.brandColor
                                        strokeWidth: 1.8
                                    }
                                }
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: card.modelData.title
                                color: Theme.grey900
                                font.family: Theme.fontFamily
                                font.weight: Font.ExtraBold
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 14
                                font.pixelSize: screen.clamp(card.width * 0.11, 18, 44)
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                text: card.modelData.subtitle
                                color: Theme.grey500
                                font.family: Theme.fontFamily
                                font.weight: Font.Medium
                                font.pixelSize: screen.clamp(card.width * 0.06, 12, 24)
                            }
                        }
                        TapHandler {
                            id: cardTouch
                            onTapped: screenState.goToMenu(card.modelData.orderType)
                        }
                        HoverHandler { id: cardHover }
                    }
                }
            }

            Text {
                objectName: "noOrderTypes"
                visible: screenState.cards.length === 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "No order types are currently available."
                color: Theme.grey500
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: screen.clamp(screen.unit * 0.038, 16, 30)
            }
        }

        Item {
            objectName: "getStartedBack"
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
            width: backRow.width + 40
            height: backRow.height + 30
            Row {
                id: backRow
                anchors.centerIn: parent
                spacing: 8
                PathIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: backLabel.font.pixelSize * 1.2
                    path: Icons.chevronLeft
                    color: screenState.brandColor
                    strokeWidth: 2.6
                }
                Column {
                    spacing: 4
                    Text {
                        id: backLabel
                        text: "BACK"
                        color: Theme.grey900
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: screen.clamp(screen.unit * 0.036, 16, 30)
                    }
                    Rectangle { width: backLabel.width; height: 3; radius: 1.5; color: screenState.brandColor }
                }
            }
            TapHandler { onTapped: screenState.back() }
        }
    }
}
