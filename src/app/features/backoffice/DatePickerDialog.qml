import QtQuick
import Kiosk
import "../../ui/icons.js" as UiIcons
import "backoffice_icons.js" as Icons

// A calendar in a dialog: closes with the chosen day ("yyyy-MM-dd") on "OK", without a result on
// "Cancel" or a tap beside it.
Item {
    id: dialog
    objectName: "datePickerDialog"

    property int routeId: -1
    property string firstDay
    property string lastDay
    property string initialDay
    property color accentColor: Theme.brand

    DatePickerState {
        id: picker
        firstDay: dialog.firstDay
        lastDay: dialog.lastDay
        selectedDay: dialog.initialDay
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        TapOutside {
            outsideOf: card
            onTappedOutside: Navigator.popRoute(dialog.routeId)
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.86, 720)
        height: column.implicitHeight + 48
        radius: 28
        color: Theme.white
        clip: true

        Column {
            id: column
            width: parent.width
            spacing: 12

            Rectangle {
                width: parent.width
                height: 150
                color: dialog.accentColor
                Column {
                    anchors { left: parent.left; leftMargin: 32; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    Text {
                        text: "Select date"
                        color: Theme.white
                        opacity: 0.85
                        font.family: Theme.fontFamily
                        font.weight: Font.Medium
                        font.pixelSize: Theme.bodyLarge
                    }
                    Text {
                        objectName: "datePickerSelected"
                        text: picker.selectedTitle
                        color: Theme.white
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: Theme.headlineMedium
                    }
                }
            }

            Item {
                x: 24
                width: parent.width - 48
                height: 64
                Text {
                    objectName: "datePickerMonth"
                    anchors.verticalCenter: parent.verticalCenter
                    text: picker.monthTitle
                    color: Theme.grey900
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleLarge
                }
                Row {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    Repeater {
                        model: [{ name: "datePickerPrevious", icon: UiIcons.chevronLeft, previous: true },
                                { name: "datePickerNext", icon: Icons.chevronRight, previous: false }]
                        delegate: Item {
                            required property var modelData
                            readonly property bool active: modelData.previous ? picker.canShowPrevious : picker.canShowNext
                            objectName: modelData.name
                            width: 64
                            height: 64
                            PathIcon {
                                anchors.centerIn: parent
                                size: 32
                                path: parent.modelData.icon
                                color: parent.active ? Theme.grey800 : Theme.grey300
                            }
                            TapHandler {
                                enabled: parent.active
                                onTapped: parent.modelData.previous ? picker.showPrevious() : picker.showNext()
                            }
                        }
                    }
                }
            }

            Grid {
                id: calendar
                x: 24
                width: parent.width - 48
                columns: 7
                readonly property real cell: width / 7
                Repeater {
                    model: ["M", "T", "W", "T", "F", "S", "S"]
                    delegate: Text {
                        required property string modelData
                        width: calendar.cell
                        height: 44
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        color: Theme.grey500
                        font.family: Theme.fontFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: Theme.bodyMedium
                    }
                }
                Repeater {
                    model: picker.days
                    delegate: Item {
                        required property var modelData
                        objectName: modelData.inMonth ? "day:" + modelData.date : ""
                        width: calendar.cell
                        height: calendar.cell * 0.8
                        Rectangle {
                            anchors.centerIn: parent
                            width: Math.min(parent.width, parent.height) - 6
                            height: width
                            radius: width / 2
                            visible: parent.modelData.inMonth && (parent.modelData.selected || parent.modelData.today)
                            color: parent.modelData.selected ? dialog.accentColor : "transparent"
                            border.width: parent.modelData.selected ? 0 : 1.5
                            border.color: dialog.accentColor
                        }
                        Text {
                            anchors.centerIn: parent
                            visible: parent.modelData.inMonth
                            text: parent.modelData.day
                            color: parent.modelData.selected ? Theme.white
                                 : parent.modelData.choosable ? Theme.grey900 : Theme.grey300
                            font.family: Theme.fontFamily
                            font.weight: parent.modelData.selected ? Font.Bold : Font.Medium
                            font.pixelSize: Theme.titleSmall
                        }
                        TapHandler {
                            enabled: parent.modelData.inMonth && parent.modelData.choosable
                            onTapped: picker.choose(parent.modelData.date)
                        }
                    }
                }
            }

            Row {
                anchors { right: parent.right; rightMargin: 24 }
                spacing: 12
                Repeater {
                    model: [{ name: "datePickerCancel", label: "Cancel", ok: false },
                            { name: "datePickerOk", label: "OK", ok: true }]
                    delegate: Rectangle {
                        required property var modelData
                        readonly property bool active: !modelData.ok || picker.selectedDay.length > 0
                        objectName: modelData.name
                        width: 140
                        height: 60
                        radius: 14
                        color: buttonTap.pressed ? Theme.grey100 : "transparent"
                        Text {
                            anchors.centerIn: parent
                            text: parent.modelData.label
                            color: parent.active ? dialog.accentColor : Theme.grey300
                            font.family: Theme.fontFamily
                            font.weight: Font.Bold
                            font.pixelSize: Theme.titleSmall
                        }
                        TapHandler {
                            id: buttonTap
                            enabled: parent.active
                            onTapped: parent.modelData.ok ? Navigator.popRoute(dialog.routeId, picker.selectedDay)
                                                          : Navigator.popRoute(dialog.routeId)
                        }
                    }
                }
            }
        }
    }
}
