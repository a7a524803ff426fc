import QtQuick
import Kiosk

// A white panel along the bottom edge with rounded top corners: an icon, a title and two lines
// in a tinted box. The offline overlay and the back-online notice share it.
Rectangle {
    id: panel

    property url icon
    property string title
    property string firstLine
    property string secondLine
    property color accent
    property color boxColor

    readonly property real unit: Math.max(8, Math.min(parent ? parent.width * 0.02 : 16, 24))

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    // The rounded bottom corners hang below the screen edge, so only the top ones show.
    anchors.bottomMargin: -radius
    height: content.implicitHeight + unit * 4 + radius
    radius: unit * 1.5
    color: Theme.white
    // Sets the panel apart from a white screen behind it.
    border.color: Theme.grey200
    border.width: 1

    Column {
        id: content
        anchors.top: parent.top
        anchors.topMargin: panel.unit * 2
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - panel.unit * 4
        spacing: panel.unit

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: panel.icon
            sourceSize.width: panel.unit * 4
            sourceSize.height: panel.unit * 4
        }

        Text {
            objectName: "statusPanelTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: panel.title
            color: Theme.grey900
            font.pixelSize: panel.unit * 1.6
            font.weight: Font.Bold
        }

        Rectangle {
            width: parent.width
            height: lines.implicitHeight + panel.unit * 2
            radius: panel.unit
            color: panel.boxColor

            Column {
                id: lines
                anchors.centerIn: parent
                width: parent.width - panel.unit * 2

                Repeater {
                    model: [panel.firstLine, panel.secondLine]

                    Text {
                        required property string modelData
                        width: lines.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: modelData
                        color: panel.accent
                        font.pixelSize: panel.unit * 1.1
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }
}
