import QtQuick
import QtQuick.Controls
import Kiosk
import "../../ui/icons.js" as Icons

// The reports' calendar: a month at a time between its first and last day; "OK" closes it with
// the chosen day, "Cancel" or a tap beside it without one.
Item {
    id: dialog
    objectName: "reportDatePicker"

    property int routeId: -1
    property date firstDay
    property date lastDay
    property date shownDay
    property color accentColor: Theme.brand
    property var chosen: shownDay
    property int month: shownDay.getMonth()
    property int year: shownDay.getFullYear()

    readonly property var monthNames: ["January", "February", "March", "April", "May", "June", "July",
                                       "August", "September", "October", "November", "December"]

    function dayNumber(day) { return day.getFullYear() * 10000 + (day.getMonth() + 1) * 100 + day.getDate() }
    function offered(day) { return dayNumber(day) >= dayNumber(firstDay) && dayNumber(day) <= dayNumber(lastDay) }
    function monthNumber(y, m) { return y * 12 + m }
    function step(months) {
        const target = monthNumber(year, month) + months
        if (target < monthNumber(firstDay.getFullYear(), firstDay.getMonth())
                || target > monthNumber(lastDay.getFullYear(), lastDay.getMonth()))
            return
        year = Math.floor(target / 12)
        month = target % 12
    }
    function close(result) { Navigator.popRoute(dialog.routeId, result) }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        TapOutside {
            outsideOf: card
            onTappedOutside: dialog.close()
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.86, 640)
        height: column.implicitHeight + 56
        radius: 24
        color: Theme.white

        Column {
            id: column
            x: 28
            y: 28
            width: parent.width - 56
            spacing: 16

            Item {
                width: parent.width
                height: 56
                PathIcon {
                    objectName: "pickerPreviousMonth"
                    anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                    size: 40
                    path: Icons.chevronLeft
                    color: dialog.accentColor
                    TapHandler { onTapped: dialog.step(-1) }
                }
                Text {
                    objectName: "pickerMonth"
                    anchors.centerIn: parent
                    text: dialog.monthNames[dialog.month] + " " + dialog.year
                    color: Theme.grey900
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleLarge
                }
                PathIcon {
                    objectName: "pickerNextMonth"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    size: 40
                    path: "M9 6l6 6-6 6"
                    color: dialog.accentColor
                    TapHandler { onTapped: dialog.step(1) }
                }
            }

            DayOfWeekRow {
                width: parent.width
                locale: Qt.locale("en_GB")
                delegate: Text {
                    required property string shortName
                    horizontalAlignment: Text.AlignHCenter
                    text: shortName
                    color: Theme.grey500
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: Theme.bodyMedium
                }
            }

            MonthGrid {
                id: grid
                width: parent.width
                height: 6 * 64
                month: dialog.month
                year: dialog.year
                locale: Qt.locale("en_GB")
                delegate: Item {
                    id: cell
                    required property var model
                    readonly property bool inMonth: cell.model.month === grid.month
                    readonly property bool available: inMonth && dialog.offered(cell.model.date)
                    readonly property bool selected: inMonth && dialog.dayNumber(cell.model.date) === dialog.dayNumber(dialog.chosen)
                    objectName: inMonth ? "pickerDay_" + cell.model.day : ""
                    implicitHeight: 64
                    Rectangle {
                        anchors.centerIn: parent
                        width: 52
                        height: 52
                        radius: 26
                        color: cell.selected ? dialog.accentColor : "transparent"
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: cell.inMonth
                        text: cell.model.day
                        color: cell.selected ? Theme.white : cell.available ? Theme.grey900 : Theme.grey300
                        font.family: Theme.fontFamily
                        font.weight: cell.selected ? Font.Bold : Font.Medium
                        font.pixelSize: Theme.bodyLarge
                    }
                    TapHandler {
                        enabled: cell.available
                        onTapped: dialog.chosen = cell.model.date
                    }
                }
            }

            Row {
                anchors.right: parent.right
                spacing: 12
                Repeater {
                    model: [{ label: "Cancel", ok: false }, { label: "OK", ok: true }]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "picker" + modelData.label
                        width: 140
                        height: 56
                        radius: 12
                        color: modelData.ok ? dialog.accentColor : Theme.white
                        border.width: modelData.ok ? 0 : 1.5
                        border.color: Theme.grey300
                        Text {
                            anchors.centerIn: parent
                            text: modelData.label
                            color: modelData.ok ? Theme.white : Theme.grey700
                            font.family: Theme.fontFamily
                            font.weight: Font.Bold
                            font.pixelSize: Theme.bodyLarge
                        }
                        TapHandler {
                            onTapped: {
                                if (modelData.ok && dialog.offered(dialog.chosen))
                                    dialog.close(dialog.chosen)
                                else if (!modelData.ok)
                                    dialog.close()
                            }
                        }
                    }
                }
            }
        }
    }
}
