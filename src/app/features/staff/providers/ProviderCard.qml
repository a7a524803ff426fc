import QtQuick
import Kiosk
import "provider_icons.js" as Icons

// A provider card: on a wide screen the provider's word in a tile and a thin line, then the card's
// lines; the selected card has a green border and a green-tinted shadow. A tap is reported unless
// the card is disabled.
Item {
    id: card
    property string brand            // "teya" or "dojo"
    property bool wide: true
    property bool selected: false
    property bool chevron: false
    property bool tappable: true
    default property alias lines: content.data
    signal tapped()

    width: parent ? parent.width : 0
    height: Math.max(content.height, wide ? 90 : 0) + 32

    Rectangle {
        anchors.fill: face
        anchors.topMargin: card.selected ? 4 : 2
        anchors.bottomMargin: card.selected ? -4 : -2
        radius: face.radius
        color: card.selected ? Theme.green100 : Theme.black8
        Behavior on color { ColorAnimation { duration: 150 } }
    }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 16
        color: Theme.white
        border.width: card.selected ? 2 : 1
        border.color: card.selected ? Theme.green600 : Theme.grey200
        Behavior on border.color { ColorAnimation { duration: 150 } }
    }

    Rectangle {
        id: tile
        visible: card.wide
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 90
        height: 90
        radius: 12
        color: card.brand === "teya" ? Theme.blue50 : Theme.grey100

        Row {
            anchors.centerIn: parent
            Text {
                text: card.brand
                color: card.brand === "teya" ? Theme.blue900 : Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.Black
                font.pixelSize: 24
            }
            Text {
                visible: card.brand === "dojo"
                text: "."
                color: Theme.orange500
                font.family: Theme.fontFamily
                font.weight: Font.Black
                font.pixelSize: 24
            }
        }
    }

    Rectangle {
        id: divider
        visible: card.wide
        anchors { left: tile.right; leftMargin: 16; top: parent.top; bottom: parent.bottom; topMargin: 16; bottomMargin: 16 }
        width: 1
        color: Theme.grey200
    }

    Column {
        id: content
        anchors {
            left: card.wide ? divider.right : parent.left
            leftMargin: 16
            right: arrow.visible ? arrow.left : parent.right
            rightMargin: 16
            verticalCenter: parent.verticalCenter
        }
        spacing: 8
    }

    PathIcon {
        id: arrow
        visible: card.chevron
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        size: 26
        path: Icons.chevronRight
        color: Theme.grey400
        strokeWidth: 2.4
    }

    TapHandler {
        enabled: card.tappable
        onTapped: card.tapped()
    }
}
