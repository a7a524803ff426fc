import QtQuick
import Kiosk

// One category: its picture (or the icon fallback) in a rounded square and its name under it. The
// selected one has an accent-coloured border and a bold name.
Item {
    id: entry

    required property string name
    required property string imageUrl
    required property string icon
    required property bool selected
    property color accentColor: Theme.grey900
    property real pictureSize: 64
    property color backdrop: Theme.white
    property bool singleLine: false
    property real labelSize: 13

    signal tapped()

    objectName: "category:" + name
    width: pictureSize + 12
    height: frame.height + label.height + 14

    Rectangle {
        id: frame
        anchors { top: parent.top; topMargin: 4; horizontalCenter: parent.horizontalCenter }
        width: entry.pictureSize
        height: entry.pictureSize
        radius: 14
        color: Theme.grey100
        clip: true

        NetworkImage {
            id: picture
            anchors.fill: parent
            anchors.margins: 2
            source: entry.imageUrl
        }

        MenuCategoryIcon {
            anchors.centerIn: parent
            visible: picture.status !== NetworkImage.Ready
            size: entry.pictureSize
            kind: entry.icon
            color: entry.selected ? entry.accentColor : Theme.grey350
        }

        // Rounds the picture's corners against the page behind it.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -8
            radius: frame.radius + 8
            color: "transparent"
            border.width: 10
            border.color: entry.backdrop
        }

        Rectangle {
            anchors.fill: parent
            radius: frame.radius
            color: "transparent"
            border.width: 2
            border.color: entry.selected ? entry.accentColor : "transparent"
            Behavior on border.color { ColorAnimation { duration: 180 } }
        }
    }

    Text {
        id: label
        anchors { top: frame.bottom; topMargin: 6; horizontalCenter: parent.horizontalCenter }
        width: entry.width
        horizontalAlignment: Text.AlignHCenter
        text: entry.name
        color: entry.selected ? Theme.grey900 : Theme.grey600
        font.family: Theme.fontFamily
        font.weight: entry.selected ? Font.Bold : Font.Medium
        font.pixelSize: entry.labelSize
        wrapMode: entry.singleLine ? Text.NoWrap : Text.Wrap
        maximumLineCount: entry.singleLine ? 1 : 2
        elide: Text.ElideRight
    }

    TapHandler { onTapped: entry.tapped() }
}
