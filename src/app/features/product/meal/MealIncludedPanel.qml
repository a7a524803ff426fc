import QtQuick
import Kiosk

// "Included by Default": what the product sheet's choices already put on the line, as chips that
// only show.
Rectangle {
    id: panel

    property var chips: []
    property color brandColor: Theme.orange500
    readonly property real padding: Math.max(14, Math.min(width * 0.028, 24))

    objectName: "mealIncludedPanel"
    height: content.height + 2 * padding
    radius: 18
    color: Qt.rgba(brandColor.r, brandColor.g, brandColor.b, 0.07)
    border.width: 1
    border.color: Qt.rgba(brandColor.r, brandColor.g, brandColor.b, 0.25)

    Column {
        id: content
        x: panel.padding
        y: panel.padding
        width: parent.width - 2 * panel.padding
        spacing: 12

        Text {
            text: "Included by Default"
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Math.max(17, Math.min(panel.width * 0.026, 24))
            color: Theme.grey900
        }

        Flow {
            width: parent.width
            spacing: 8

            Repeater {
                model: panel.chips

                Rectangle {
                    required property string modelData
                    width: Math.min(chipText.implicitWidth + 28, content.width)
                    height: chipText.height + 14
                    radius: height / 2
                    color: Theme.white
                    border.width: 1
                    border.color: Qt.rgba(panel.brandColor.r, panel.brandColor.g, panel.brandColor.b, 0.35)

                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        width: parent.width - 28
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: parent.modelData
                        font.family: Theme.fontFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: Math.max(13, Math.min(panel.width * 0.019, 17))
                        color: panel.brandColor
                    }
                }
            }
        }
    }
}
