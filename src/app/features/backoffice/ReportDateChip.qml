import QtQuick
import Kiosk

// A date bound of the reports filter: its day ("05 Mar 2024") or, unset, its label; grey and deaf
// to taps while disabled.
Rectangle {
    id: chip
    property string label
    property date date
    property bool dateSet: false
    property color accentColor: Theme.brand
    signal tapped()

    readonly property var months: ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
    readonly property bool marked: enabled && dateSet
    readonly property color ink: marked ? accentColor : enabled ? Theme.grey700 : Theme.grey400

    height: 56
    radius: 12
    color: marked ? Qt.rgba(accentColor.r, accentColor.g, accentColor.b, 0.07) : enabled ? Theme.grey50 : Theme.grey100
    border.width: marked ? 1.5 : 1
    border.color: marked ? accentColor : Theme.grey300
    Behavior on color { ColorAnimation { duration: 150 } }

    Row {
        anchors { left: parent.left; leftMargin: 16; right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 10
        PathIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: 24
            path: "M4.5 6h15v14h-15z M4.5 10h15 M8 3.5v4 M16 3.5v4"
            color: chip.ink
        }
        Text {
            objectName: "dateChipText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 34
            text: chip.dateSet ? ("0" + chip.date.getDate()).slice(-2) + " " + chip.months[chip.date.getMonth()] + " "
                                 + chip.date.getFullYear()
                               : chip.label
            color: chip.ink
            font.family: Theme.fontFamily
            font.weight: chip.marked ? Font.DemiBold : Font.Medium
            font.pixelSize: Theme.bodyLarge
            elide: Text.ElideRight
        }
    }

    TapHandler {
        enabled: chip.enabled
        onTapped: chip.tapped()
    }
}
