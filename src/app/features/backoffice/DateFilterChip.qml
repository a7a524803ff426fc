import QtQuick
import Kiosk
import "backoffice_icons.js" as Icons

// One bound of a date filter: its label while unset, its date once set. A disabled chip is grey
// and takes no tap.
Rectangle {
    id: chip

    property string label
    property string dateText
    property color accentColor: Theme.brand
    signal tapped()

    readonly property bool dateSet: dateText.length > 0
    readonly property color inkColor: !enabled ? Theme.grey400 : dateSet ? accentColor : Theme.grey600

    implicitWidth: 260
    implicitHeight: 64
    radius: 12
    color: !enabled ? Theme.grey100 : dateSet ? Qt.rgba(accentColor.r, accentColor.g, accentColor.b, 0.07) : Theme.grey50
    border.width: enabled && dateSet ? 1.5 : 1
    border.color: enabled && dateSet ? accentColor : Theme.grey300

    Behavior on color { ColorAnimation { duration: 150 } }
    Behavior on border.color { ColorAnimation { duration: 150 } }

    Row {
        anchors { left: parent.left; right: parent.right; leftMargin: 18; rightMargin: 18; verticalCenter: parent.verticalCenter }
        spacing: 12
        PathIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: 26
            path: Icons.calendar
            color: chip.inkColor
        }
        Text {
            objectName: "dateChipText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 38
            text: chip.dateSet ? chip.dateText : chip.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: chip.inkColor
            font.family: Theme.fontFamily
            font.weight: chip.enabled && chip.dateSet ? Font.DemiBold : Font.Medium
            font.pixelSize: Theme.bodyLarge
            Behavior on color { ColorAnimation { duration: 150 } }
        }
    }

    TapHandler { onTapped: chip.tapped() }
}
