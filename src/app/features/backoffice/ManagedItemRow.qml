import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// One item of the item management list: picture, name, category and prices, its availability
// with the switch (a spinner while the change is under way) and "Edit".
Rectangle {
    id: itemRow
    property var row: ({})
    property color accentColor: Theme.brand
    property real baseSize: 15
    property bool wide: width >= 600
    signal switchTapped()
    signal editTapped()

    readonly property color green: Theme.green600
    readonly property color red: Theme.red600

    height: Math.max(texts.height, controls.height, wide ? 80 : 0) + 32
    radius: 14
    color: Theme.white
    border.width: 1
    border.color: Theme.grey200

    Item {
        id: picture
        visible: itemRow.wide
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: visible ? 80 : 0
        height: 80
        Rectangle {
            anchors.fill: parent
            radius: 10
            visible: image.status !== NetworkImage.Ready
            color: Qt.rgba(itemRow.accentColor.r, itemRow.accentColor.g, itemRow.accentColor.b, 0.1)
            PathIcon {
                anchors.centerIn: parent
                size: 36
                path: Icons.restaurant
                color: itemRow.accentColor
            }
        }
        NetworkImage {
            id: image
            anchors.fill: parent
            visible: status === NetworkImage.Ready
            fillMode: NetworkImage.PreserveAspectCrop
            source: itemRow.wide ? itemRow.row.pictureUrl : ""
        }
        // Rounds the picture's corners like its placeholder's, against the card.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -8
            visible: image.visible
            radius: 18
            color: "transparent"
            border.width: 9
            border.color: itemRow.color
        }
    }

    Column {
        id: texts
        anchors { left: picture.right; leftMargin: 16; right: controls.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 4
        Text {
            objectName: "itemName"
            width: parent.width
            text: itemRow.row.name
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: itemRow.baseSize + 2
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: text.length > 0
            text: itemRow.row.category
            color: Theme.grey500
            font.family: Theme.fontFamily
            font.pixelSize: itemRow.baseSize
            elide: Text.ElideRight
        }
        Text {
            objectName: "itemPriceLine"
            width: parent.width
            text: itemRow.row.priceLine
            color: itemRow.accentColor
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: itemRow.baseSize
            elide: Text.ElideRight
        }
    }

    Column {
        id: controls
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 8
        Text {
            objectName: "itemStatus"
            anchors.right: parent.right
            text: itemRow.row.active ? "Active" : "Inactive"
            color: itemRow.row.active ? itemRow.green : itemRow.red
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: itemRow.baseSize - 1
        }
        Item {
            anchors.right: parent.right
            width: 64
            height: 36
            Spinner {
                objectName: "itemToggling"
                anchors.centerIn: parent
                visible: itemRow.row.toggling === true
                color: itemRow.accentColor
                size: 28
            }
            Rectangle {
                objectName: "itemSwitch"
                anchors.fill: parent
                visible: itemRow.row.toggling !== true
                radius: height / 2
                color: itemRow.row.active ? itemRow.accentColor : Theme.grey300
                Rectangle {
                    width: 30
                    height: 30
                    radius: 15
                    y: 3
                    x: itemRow.row.active ? parent.width - width - 3 : 3
                    color: Theme.white
                    Behavior on x { NumberAnimation { duration: 150 } }
                }
                TapHandler { onTapped: itemRow.switchTapped() }
            }
        }
        Rectangle {
            objectName: "itemEdit"
            anchors.right: parent.right
            width: editRow.width + 28
            height: 44
            radius: 10
            color: Theme.white
            border.width: 1.5
            border.color: itemRow.accentColor
            Row {
                id: editRow
                anchors.centerIn: parent
                spacing: 6
                PathIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    path: "M4 20h4L19 9l-4-4L4 16z M13.5 6.5l4 4"
                    color: itemRow.accentColor
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Edit"
                    color: itemRow.accentColor
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: itemRow.baseSize - 1
                }
            }
            TapHandler { onTapped: itemRow.editTapped() }
        }
    }
}
