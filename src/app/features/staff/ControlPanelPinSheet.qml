import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The staff PIN sheet: role, four PIN boxes, Submit and Cancel, with the numeric keypad docked
// on a dark strip at the bottom.
BottomSheet {
    id: sheet
    objectName: "controlPanelPinSheet"
    property string kioskName
    property bool verifyOnline: true
    cornerRadius: 28


    ControlPanelPinDialogState {
        id: screenState
        routeId: sheet.routeId
        kioskName: sheet.kioskName
        verifyOnline: sheet.verifyOnline
    }

    component Segment: Rectangle {
        id: segment
        property string label
        property string iconPath
        property bool selected
        signal tapped()
        height: 64
        radius: 14
        color: selected ? Theme.darkRed : Theme.grey100
        Row {
            anchors.centerIn: parent
            spacing: 10
            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 26
                path: segment.iconPath
                color: segment.selected ? Theme.white : Theme.grey600
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: segment.label
                color: segment.selected ? Theme.white : Theme.grey700
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Theme.titleMedium
            }
        }
        TapHandler { onTapped: segment.tapped() }
    }

    Column {
        width: parent.width
        spacing: 0

        Column {
            id: upper
            x: 40
            width: parent.width - 80
            spacing: 18
            bottomPadding: 24

            Column {
                width: parent.width
                spacing: 6
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: screenState.kioskName + " Control Panel"
                    color: screenState.brandColor
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.headlineLarge
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: screenState.vendorBranchLine
                    color: Theme.grey500
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: Theme.bodyMedium
                }
            }

            Row {
                width: parent.width
                spacing: 12
                Segment {
                    objectName: "pinRoleAdmin"
                    width: (parent.width - parent.spacing) / 2
                    label: "Admin"
                    iconPath: Icons.shield
                    selected: screenState.role === "admin"
                    onTapped: screenState.setRole("admin")
                }
                Segment {
                    objectName: "pinRoleStaff"
                    width: (parent.width - parent.spacing) / 2
                    label: "Staff"
                    iconPath: Icons.people
                    selected: screenState.role === "staff"
                    onTapped: screenState.setRole("staff")
                }
            }

            Column {
                width: parent.width
                spacing: 4
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Enter the 4 digit code"
                    color: screenState.brandColor
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleLarge
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Use your 4 digit PIN to continue"
                    color: Theme.grey500
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMedium
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 18
                Repeater {
                    model: 4
                    Rectangle {
                        id: box
                        required property int index
                        readonly property bool filled: index < screenState.pin.length
                        readonly property bool current: index === screenState.pin.length
                        objectName: "pinBox" + index
                        width: 76
                        height: 84
                        radius: 14
                        color: Theme.white
                        border.width: current ? 3 : 1.5
                        border.color: current ? Theme.darkRed : Theme.grey300
                        Text {
                            anchors.centerIn: parent
                            visible: box.filled
                            text: "*"
                            color: Theme.grey900
                            font.family: Theme.fontFamily
                            font.weight: Font.Bold
                            font.pixelSize: 40
                        }
                        BlinkingCursor {
                            anchors.centerIn: parent
                            visible: box.current
                            color: Theme.darkRed
                        }
                    }
                }
            }

            Rectangle {
                objectName: "pinError"
                visible: screenState.errorText.length > 0
                width: parent.width
                height: errorRow.implicitHeight + 28
                radius: 12
                color: Theme.red100
                Row {
                    id: errorRow
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 32
                    spacing: 12
                    PathIcon {
                        id: warningIcon
                        size: 26
                        path: Icons.warning
                        color: Theme.red800
                    }
                    Text {
                        objectName: "pinErrorText"
                        width: parent.width - warningIcon.width - parent.spacing
                        wrapMode: Text.WordWrap
                        text: screenState.errorText
                        color: Theme.red800
                        font.family: Theme.fontFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: Theme.bodyMedium
                    }
                }
            }

            Rectangle {
                objectName: "pinSubmit"
                width: parent.width
                height: 64
                radius: 14
                color: submitTouch.pressed ? Qt.darker(screenState.brandColor, 1.15) : screenState.brandColor
                Text {
                    anchors.centerIn: parent
                    visible: !screenState.submitting
                    text: "Submit"
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleMedium
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: screenState.submitting
                    size: 32
                    color: Theme.white
                }
                TapHandler { id: submitTouch; onTapped: screenState.submit() }
            }

            Rectangle {
                objectName: "pinCancel"
                width: parent.width
                height: 64
                radius: 14
                color: Theme.white
                border.width: 1.5
                border.color: Theme.grey300
                Text {
                    anchors.centerIn: parent
                    text: "Cancel"
                    color: Theme.grey700
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleMedium
                }
                TapHandler { onTapped: screenState.cancel() }
            }
        }

        VirtualKeyboard {
            width: parent.width
            height: implicitHeight
            isNumeric: true
            controller: screenState.pinController
        }
    }
}
