import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// Enrolment: the activation code typed on the on-screen keyboard, on white with orange accents.
Rectangle {
    id: screen
    objectName: "activationScreen"
    property int routeId
    color: Theme.white

    readonly property color accent: Theme.orange500
    readonly property color danger: Theme.red600
    function tint(alpha) { return Qt.rgba(accent.r, accent.g, accent.b, alpha) }
    readonly property real unit: Math.min(width, height * 0.6)
    function clamp(value, low, high) { return Math.max(low, Math.min(high, value)) }

    ActivationScreenState { id: screenState }

    Flickable {
        id: scroller
        anchors { top: parent.top; left: parent.left; right: parent.right; bottom: keyboard.visible ? keyboard.top : parent.bottom }
        contentHeight: Math.max(height, content.implicitHeight + 2 * content.y)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // A tap outside the field and the keyboard takes the focus away and hides the keyboard (the
        // keyboard lies outside this list).
        Item {
            objectName: "activationBackground"
            width: scroller.width
            height: scroller.contentHeight
            TapOutside {
                outsideOf: field
                onTappedOutside: screenState.fieldHasFocus = false
            }
        }

        Column {
            id: content
            width: Math.min(scroller.width - 2 * screen.clamp(screen.width * 0.08, 24, 96), 760)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(screen.clamp(screen.height * 0.04, 24, 80), (scroller.height - implicitHeight) / 2) + slide
            spacing: screen.clamp(screen.height * 0.022, 14, 36)
            opacity: 0
            property real slide: implicitHeight * 0.06

            ParallelAnimation {
                running: true
                NumberAnimation { target: content; property: "opacity"; to: 1; duration: 600; easing.type: Easing.OutCubic }
                NumberAnimation { target: content; property: "slide"; to: 0; duration: 600; easing.type: Easing.OutCubic }
            }

            LogoTouchReporter {
                id: powerReporter
                anchors.horizontalCenter: parent.horizontalCenter
                width: screen.clamp(screen.unit * 0.24, 96, 200)
                height: width
                longPressAction: function() { screenState.openSystemSettings() }

                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width
                    height: width
                    radius: width / 2
                    color: screen.tint(0.10)
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.width * 0.78
                        height: width
                        radius: width / 2
                        color: screen.tint(0.16)
                    }
                    Rectangle {
                        id: powerDisc
                        objectName: "powerIcon"
                        anchors.centerIn: parent
                        width: parent.width * 0.58
                        height: width
                        radius: width / 2
                        color: Theme.white
                        border.color: screen.tint(0.35)
                        border.width: 2
                        PathIcon {
                            anchors.centerIn: parent
                            size: parent.width * 0.5
                            path: Icons.power
                            color: screen.accent
                            strokeWidth: 2.4
                        }
                        TapHandler {
                            longPressThreshold: 0.5
                            onLongPressed: screenState.openSystemSettings()
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: screen.clamp(screen.height * 0.008, 6, 14)
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Activate your account"
                    color: Theme.grey900
                    font.family: Theme.fontFamily
                    font.weight: Font.ExtraBold
                    font.pixelSize: screen.clamp(screen.unit * 0.062, 24, 52)
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Enter the activation code to get started"
                    color: Theme.grey500
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: screen.clamp(screen.unit * 0.032, 15, 26)
                }
            }

            Rectangle {
                id: field
                objectName: "activationCodeField"
                width: parent.width
                height: screen.clamp(screen.unit * 0.11, 56, 92)
                radius: 16
                color: Theme.orange50
                border.width: screenState.fieldHasFocus ? 3 : 2
                border.color: screenState.errorText.length > 0 ? screen.danger
                              : screen.tint(screenState.fieldHasFocus ? 1 : 0.5)

                PathIcon {
                    id: keyIcon
                    anchors { left: parent.left; leftMargin: parent.height * 0.3; verticalCenter: parent.verticalCenter }
                    size: parent.height * 0.4
                    path: Icons.key
                    color: screen.accent
                }
                Text {
                    id: codeText
                    objectName: "activationCodeText"
                    anchors { left: keyIcon.right; leftMargin: parent.height * 0.25; verticalCenter: parent.verticalCenter }
                    width: parent.width - x - parent.height * 0.3
                    clip: true
                    text: screenState.codeController.text
                    color: Theme.grey900
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: parent.height * 0.34
                }
                Text {
                    anchors.fill: codeText
                    visible: codeText.text.length === 0
                    verticalAlignment: Text.AlignVCenter
                    text: "Enter Activation Code"
                    color: Theme.grey400
                    font: codeText.font
                }
                Rectangle {
                    x: codeText.x + Math.min(codeText.contentWidth, codeText.width) + 2
                    anchors.verticalCenter: parent.verticalCenter
                    width: 2
                    height: parent.height * 0.45
                    color: screen.accent
                    visible: screenState.fieldHasFocus
                    SequentialAnimation on opacity {
                        loops: Animation.Infinite
                        running: screenState.fieldHasFocus
                        NumberAnimation { to: 0; duration: 500 }
                        NumberAnimation { to: 1; duration: 500 }
                    }
                }
                TapHandler { onTapped: screenState.fieldHasFocus = true }
            }

            Row {
                objectName: "activationError"
                visible: screenState.errorText.length > 0
                width: parent.width
                spacing: 10
                PathIcon {
                    id: errorIcon
                    size: errorLabel.font.pixelSize * 1.3
                    path: Icons.alertCircle
                    color: screen.danger
                }
                Text {
                    id: errorLabel
                    objectName: "activationErrorText"
                    width: parent.width - errorIcon.width - parent.spacing
                    wrapMode: Text.WordWrap
                    text: screenState.errorText
                    color: screen.danger
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: screen.clamp(screen.unit * 0.03, 14, 24)
                }
            }

            Rectangle {
                id: activateButton
                objectName: "activateButton"
                width: parent.width
                height: field.height
                radius: 16
                color: screenState.requestRunning ? screen.tint(0.6)
                                            : (activateTouch.pressed ? Qt.darker(screen.accent, 1.15) : screen.accent)

                Row {
                    anchors.centerIn: parent
                    spacing: 14
                    visible: !screenState.requestRunning
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Activate"
                        color: Theme.white
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: activateButton.height * 0.32
                    }
                    PathIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        size: activateButton.height * 0.36
                        path: Icons.arrowRight
                        strokeWidth: 2.6
                    }
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: screenState.requestRunning
                    size: activateButton.height * 0.5
                    color: Theme.white
                }
                TapHandler {
                    id: activateTouch
                    enabled: !screenState.requestRunning
                    onTapped: screenState.activate()
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                PathIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: safeNote.font.pixelSize * 1.3
                    path: Icons.shieldCheck
                    color: Theme.green600
                }
                Text {
                    id: safeNote
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Your code is safe & secure"
                    color: Theme.grey500
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: screen.clamp(screen.unit * 0.028, 13, 22)
                }
            }
        }
    }

    VirtualKeyboard {
        id: keyboard
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: implicitHeight
        visible: screenState.fieldHasFocus
        controller: screenState.codeController
        onReturnPressed: screenState.activate()
    }
}
