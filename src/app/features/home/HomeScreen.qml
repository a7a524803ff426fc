import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The attract screen: the shop's background, logo and welcome lines and one "Order Now" button.
// Pulling the screen down reloads pictures, menu and configuration.
Rectangle {
    id: screen
    objectName: "homeScreen"
    property int routeId
    property var config: ({})
    color: Theme.black

    readonly property real unit: Math.min(width, height * 0.6)
    function clamp(value, low, high) { return Math.max(low, Math.min(high, value)) }

    HomeScreenState {
        id: screenState
        config: screen.config
        landscape: screen.width > screen.height
    }

    Flickable {
        id: page
        anchors.fill: parent
        contentHeight: height
        boundsBehavior: Flickable.DragOverBounds
        interactive: !screenState.isWaitingForMenu
        readonly property real pullThreshold: screen.clamp(screen.height * 0.08, 80, 160)
        property bool armed: false
        onContentYChanged: if (dragging && -contentY > pullThreshold) armed = true
        onDraggingChanged: {
            if (!dragging && armed) {
                armed = false
                screenState.refresh()
            }
        }

        Item {
            width: page.width
            height: page.height

            NetworkImage {
                objectName: "homeBackground"
                anchors.fill: parent
                source: screenState.background
                fillMode: NetworkImage.PreserveAspectFit
            }

            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Theme.black15 }
                    GradientStop { position: 0.55; color: Theme.black35 }
                    GradientStop { position: 1.0; color: Theme.black85 }
                }
            }

            Column {
                id: content
                anchors { fill: parent; margins: screen.clamp(screen.width * 0.06, 24, 80) }
                spacing: 0

                Item {
                    id: logoBox
                    width: parent.width
                    height: screen.clamp(screen.unit * 0.3, 120, 320)
                    opacity: 0
                    property real rise: height * 0.08
                    transform: Translate { y: logoBox.rise }

                    LogoTouchReporter {
                        anchors.centerIn: parent
                        width: parent.width * 0.6
                        height: parent.height
                        NetworkImage {
                            objectName: "homeLogo"
                            anchors.fill: parent
                            source: screenState.logo
                            fillMode: NetworkImage.PreserveAspectFit
                            TapHandler {
                                longPressThreshold: 0.5
                                onLongPressed: screenState.openStaffEntry()
                            }
                        }
                    }
                }

                Item {
                    width: 1
                    height: content.height - logoBox.height - welcome.height - orderNow.height
                }

                Column {
                    id: welcome
                    width: parent.width
                    spacing: screen.clamp(screen.height * 0.008, 4, 16)
                    bottomPadding: screen.clamp(screen.height * 0.035, 20, 72)
                    opacity: 0
                    property real rise: height * 0.08
                    transform: Translate { y: welcome.rise }

                    Repeater {
                        model: screenState.welcomeLines
                        Text {
                            required property string modelData
                            required property int index
                            objectName: "homeWelcomeLine"
                            width: welcome.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: modelData
                            color: index === 1 ? screenState.brandColor : Theme.white
                            style: Text.Raised
                            styleColor: Theme.black25
                            font.family: Theme.fontFamily
                            font.weight: Font.ExtraBold
                            font.pixelSize: index <= 1 ? screen.clamp(screen.unit * 0.075, 28, 72)
                                                       : screen.clamp(screen.unit * 0.04, 16, 36)
                        }
                    }
                    Text {
                        objectName: "homeHint"
                        visible: screenState.welcomeLines.length > 0
                        width: welcome.width
                        topPadding: screen.clamp(screen.height * 0.01, 6, 20)
                        horizontalAlignment: Text.AlignHCenter
                        text: "Tap below to start your order"
                        color: Theme.grey200
                        font.family: Theme.fontFamily
                        font.weight: Font.Medium
                        font.pixelSize: screen.clamp(screen.unit * 0.032, 14, 28)
                    }
                }

                Item {
                    id: orderNow
                    width: parent.width
                    height: screen.clamp(screen.unit * 0.15, 72, 132) + screen.clamp(screen.height * 0.03, 16, 60)
                    scale: 0.8

                    Rectangle {
                        objectName: "homeOrderNow"
                        width: parent.width
                        height: screen.clamp(screen.unit * 0.15, 72, 132)
                        radius: height / 2
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: orderHover.hovered || orderTouch.pressed ? Qt.darker(screenState.brandColor, 1.2) : screenState.brandColor }
                            GradientStop { position: 1.0; color: orderHover.hovered || orderTouch.pressed ? Theme.red700 : Theme.red500 }
                        }

                        Row {
                            anchors.centerIn: parent
                            spacing: 18
                            visible: !screenState.isRegistering
                            PathIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                size: orderLabel.font.pixelSize * 1.1
                                path: Icons.arrowRight
                                strokeWidth: 2.8
                            }
                            Text {
                                id: orderLabel
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Order Now"
                                color: Theme.white
                                font.family: Theme.fontFamily
                                font.weight: Font.ExtraBold
                                font.pixelSize: screen.clamp(screen.unit * 0.055, 24, 52)
                            }
                        }
                        Spinner {
                            anchors.centerIn: parent
                            visible: screenState.isRegistering
                            size: parent.height * 0.5
                            color: Theme.white
                        }
                        TapHandler {
                            id: orderTouch
                            enabled: !screenState.isRegistering && !screenState.isWaitingForMenu
                            onTapped: screenState.orderNow()
                        }
                        HoverHandler { id: orderHover }
                    }
                }
            }

            SequentialAnimation {
                running: true
                ParallelAnimation {
                    NumberAnimation { targets: [logoBox, welcome]; property: "opacity"; to: 1; duration: 720; easing.type: Easing.OutCubic }
                    SequentialAnimation {
                        PauseAnimation { duration: 240 }
                        NumberAnimation { targets: [logoBox, welcome]; property: "rise"; to: 0; duration: 720; easing.type: Easing.OutCubic }
                    }
                    SequentialAnimation {
                        PauseAnimation { duration: 600 }
                        NumberAnimation { target: orderNow; property: "scale"; to: 1; duration: 600; easing.type: Easing.OutElastic }
                    }
                }
            }
        }
    }

    Spinner {
        objectName: "homeRefreshing"
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: screen.height * 0.04 }
        visible: screenState.isRefreshing || page.armed
        size: 64
        color: screenState.brandColor
    }

    ScreensaverLayer {
        anchors.fill: parent
        visible: screenState.screensaver.active
        screensaver: screenState.screensaver
    }

    Rectangle {
        objectName: "homeWaitingLayer"
        anchors.fill: parent
        visible: screenState.isWaitingForMenu
        color: Theme.black70
        // Takes every touch while it shows: nothing on home below it acts.
        TapHandler { gesturePolicy: TapHandler.WithinBounds }
        Column {
            anchors.centerIn: parent
            width: parent.width * 0.8
            spacing: 20
            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 72
                color: Theme.white
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Please wait…"
                color: Theme.white
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: screen.clamp(screen.unit * 0.05, 22, 44)
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Loading menu, this will only take a moment."
                color: Theme.grey200
                font.family: Theme.fontFamily
                font.pixelSize: screen.clamp(screen.unit * 0.032, 15, 28)
            }
        }
    }
}
