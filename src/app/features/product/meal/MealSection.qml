import QtQuick
import Kiosk
import "../options/optionIcons.js" as OptionIcons

// One section of the meal step: a framed card, green while its minimum is met and red otherwise,
// whose header (title, limits and, while closed, the chips of the picks) opens and closes it.
Rectangle {
    id: section

    property string key
    property string title
    property string limits
    property var chips: []
    property bool open: false
    property bool complete: true
    property bool narrow: false
    property color brandColor: Theme.orange500
    readonly property real padding: Math.max(14, Math.min(width * 0.028, 24))
    default property alias rows: body.content

    signal headerTapped()

    objectName: "mealSection:" + key
    height: header.height + body.height
    radius: 18
    color: Theme.white
    border.width: 2
    border.color: complete ? Theme.green500 : Theme.red500

    Item {
        id: header
        objectName: "mealSectionHeader:" + section.key
        width: parent.width
        height: headerColumn.height + 2 * section.padding

        Column {
            id: headerColumn
            x: section.padding
            y: section.padding
            width: parent.width - 2 * section.padding - arrow.width - 12
            spacing: 10

            Item {
                width: parent.width
                height: section.narrow || section.limits.length === 0
                        ? titleText.height + (section.limits.length > 0 ? limitsText.height + 6 : 0)
                        : Math.max(titleText.height, limitsText.height)

                Text {
                    id: titleText
                    objectName: "mealSectionTitle:" + section.key
                    width: section.narrow || section.limits.length === 0 ? parent.width : parent.width - limitsText.width - 16
                    text: section.title
                    wrapMode: Text.WordWrap
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Math.max(17, Math.min(section.width * 0.026, 24))
                    color: Theme.grey900
                }

                Text {
                    id: limitsText
                    objectName: "mealSectionLimits:" + section.key
                    visible: text.length > 0
                    anchors.right: section.narrow ? undefined : parent.right
                    anchors.verticalCenter: section.narrow ? undefined : titleText.verticalCenter
                    y: section.narrow ? titleText.height + 6 : 0
                    text: section.limits
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: Math.max(13, Math.min(section.width * 0.019, 18))
                    color: Theme.grey500
                }
            }

            Flow {
                width: parent.width
                spacing: 8
                visible: section.chips.length > 0

                Repeater {
                    model: section.chips

                    Rectangle {
                        required property string modelData
                        width: chipText.width + 24
                        height: chipText.height + 12
                        radius: height / 2
                        color: Qt.rgba(section.brandColor.r, section.brandColor.g, section.brandColor.b, 0.12)

                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: parent.modelData
                            font.family: Theme.fontFamily
                            font.weight: Font.DemiBold
                            font.pixelSize: Math.max(13, Math.min(section.width * 0.018, 17))
                            color: section.brandColor
                        }
                    }
                }
            }
        }

        PathIcon {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: section.padding
            anchors.verticalCenter: parent.verticalCenter
            size: Math.max(24, Math.min(section.width * 0.035, 34))
            path: section.open ? OptionIcons.chevronUp : OptionIcons.chevronDown
            color: Theme.grey600
        }

        TapHandler {
            onTapped: section.headerTapped()
        }
    }

    CollapsingBody {
        id: body
        x: section.padding
        y: header.height
        width: parent.width - 2 * section.padding
        shown: section.open
        bottomPadding: section.padding
        column.spacing: 10
    }
}
