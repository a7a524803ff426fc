import QtQuick
import Kiosk

// One line of a provider card: a small coloured circle with a mark, icon or dot, a bold label and
// the value, cut with an ellipsis when too long.
Item {
    id: row
    property string label
    property string value
    property color valueColor: Theme.grey700
    property color badgeColor: Theme.grey100
    property color markColor: Theme.grey600
    property string mark
    property string iconPath
    property bool dot: false

    width: parent ? parent.width : 0
    height: 28

    Rectangle {
        id: badge
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        radius: 12
        color: row.badgeColor

        Text {
            anchors.centerIn: parent
            visible: row.mark.length > 0
            text: row.mark
            color: row.markColor
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: 13
        }
        PathIcon {
            anchors.centerIn: parent
            visible: row.iconPath.length > 0
            size: 15
            path: row.iconPath
            color: row.markColor
            strokeWidth: 2.2
        }
        Rectangle {
            anchors.centerIn: parent
            visible: row.dot
            width: 9
            height: 9
            radius: 4.5
            color: row.markColor
        }
    }

    Text {
        id: labelText
        anchors { left: badge.right; leftMargin: 10; verticalCenter: parent.verticalCenter }
        text: row.label
        color: Theme.grey800
        font.family: Theme.fontFamily
        font.weight: Font.Bold
        font.pixelSize: Theme.bodyMedium
    }

    Text {
        anchors { left: labelText.right; leftMargin: 8; right: parent.right; verticalCenter: parent.verticalCenter }
        text: row.value
        color: row.valueColor
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.weight: Font.Normal
        font.pixelSize: Theme.bodyMedium
    }
}
