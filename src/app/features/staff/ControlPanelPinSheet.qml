import QtQuick
import QtQuick.Controls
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

    readonly property color darkRed: "#9B0000"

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
        color: selected ? sheet.darkRed : "#F3F4F6"
        Row {
            anchors.centerIn: parent
            spacing: 10
            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 26
                path: segment.iconPath
                color: segment.selected ? "#ffffff" : "#4B5563"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: segment.label
                color: segment.selected ? "#ffffff" : "#374151"
                font.family: "Montserrat"
                font.weight: Font.Bold
                font.pixelSize: 22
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
                    font.family: "Montserrat"
                    font.weight: Font.Bold
                    font.pixelSize: 30
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: screenState.vendorBranchLine
                    color: "#6B7280"
                    font.family: "Montserrat"
                    font.weight: Font.Medium
                    font.pixelSize: 18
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
                    font.family: "Montserrat"
                    font.weight: Font.Bold
                    font.pixelSize: 24
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Use your 4 digit PIN to continue"
                    color: "#6B7280"
                    font.family: "Montserrat"
                    font.pixelSize: 18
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
                        color: "#ffffff"
                        border.width: current ? 3 : 1.5
                        border.color: current ? sheet.darkRed : "#D1D5DB"
                        Text {
                            anchors.centerIn: parent
                            visible: box.filled
                            text: "*"
                            color: "#111827"
                            font.family: "Montserrat"
                            font.weight: Font.Bold
                            font.pixelSize: 40
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            visible: box.current
                            width: 2
                            height: 24
                            color: sheet.darkRed
                            SequentialAnimation on opacity {
                                loops: Animation.Infinite
                                running: box.current
                                NumberAnimation { from: 0; to: 1; duration: 500 }
                                NumberAnimation { from: 1; to: 0; duration: 500 }
                            }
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
                color: "#FEE2E2"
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
                        color: "#991B1B"
                    }
                    Text {
                        objectName: "pinErrorText"
                        width: parent.width - warningIcon.width - parent.spacing
                        wrapMode: Text.WordWrap
                        text: screenState.errorText
                        color: "#991B1B"
                        font.family: "Montserrat"
                        font.weight: Font.DemiBold
                        font.pixelSize: 18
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
                    color: "#ffffff"
                    font.family: "Montserrat"
                    font.weight: Font.Bold
                    font.pixelSize: 22
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: screenState.submitting
                    running: visible
                    width: 32
                    height: 32
                    palette.dark: "#ffffff"
                }
                TapHandler { id: submitTouch; onTapped: screenState.submit() }
            }

            Rectangle {
                objectName: "pinCancel"
                width: parent.width
                height: 64
                radius: 14
                color: "#ffffff"
                border.width: 1.5
                border.color: "#D1D5DB"
                Text {
                    anchors.centerIn: parent
                    text: "Cancel"
                    color: "#374151"
                    font.family: "Montserrat"
                    font.weight: Font.Bold
                    font.pixelSize: 22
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
