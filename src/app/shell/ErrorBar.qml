import QtQuick
import Kiosk

// The floating red bar with a failure's text, at the bottom of the screen.
Rectangle {
    id: bar
    objectName: "errorBar"

    property alias text: label.text
    readonly property real unit: Math.max(8, Math.min(parent ? parent.width * 0.02 : 16, 24))

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.margins: unit * 1.5
    height: label.implicitHeight + unit * 2
    radius: unit * 0.75
    color: Theme.red600

    Text {
        id: label
        objectName: "errorBarText"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: bar.unit
        wrapMode: Text.WordWrap
        color: Theme.white
        font.pixelSize: bar.unit * 1.1
        font.weight: Font.Medium
    }
}
