import QtQuick
import Kiosk
import "backoffice_icons.js" as Icons

// A drop-down of a few entries ({"value", "label", "color"}): the chosen one shows with a down
// arrow, a tap opens the list below it and a tap on an entry chooses it.
Item {
    id: dropDown
    property var entries: []
    property string currentLabel
    property color currentColor: Theme.grey800
    property color outlineColor: Theme.grey300
    property color fillColor: Theme.white
    property bool open: false
    // The open list, which lies below the drop-down's own box.
    readonly property Item list: choices
    signal chosen(var value)

    height: 64
    z: open ? 10 : 0

    Rectangle {
        id: field
        anchors.fill: parent
        radius: 12
        color: dropDown.fillColor
        border.width: 1.5
        border.color: dropDown.outlineColor
        Text {
            anchors { left: parent.left; leftMargin: 18; right: arrow.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: dropDown.currentLabel
            color: dropDown.currentColor
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Theme.bodyLarge
            elide: Text.ElideRight
        }
        PathIcon {
            id: arrow
            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            size: 24
            path: Icons.chevronDown
            color: dropDown.currentColor
        }
        TapHandler { onTapped: dropDown.open = !dropDown.open }
    }

    Rectangle {
        id: choices
        objectName: "choiceList"
        visible: dropDown.open
        anchors { top: field.bottom; topMargin: 4; left: parent.left; right: parent.right }
        height: list.height + 8
        radius: 12
        color: Theme.white
        border.width: 1
        border.color: Theme.grey200
        Column {
            id: list
            y: 4
            width: parent.width
            Repeater {
                model: dropDown.entries
                delegate: Item {
                    required property var modelData
                    objectName: "choice_" + modelData.label
                    width: list.width
                    height: 60
                    Text {
                        anchors { left: parent.left; leftMargin: 18; right: parent.right; rightMargin: 18; verticalCenter: parent.verticalCenter }
                        text: modelData.label
                        color: modelData.color !== undefined ? modelData.color : Theme.grey800
                        font.family: Theme.fontFamily
                        font.weight: Font.Medium
                        font.pixelSize: Theme.bodyLarge
                        elide: Text.ElideRight
                    }
                    TapHandler {
                        onTapped: {
                            dropDown.open = false
                            dropDown.chosen(modelData.value)
                        }
                    }
                }
            }
        }
    }
}
