import QtQuick
import Kiosk
import "../options/optionIcons.js" as OptionIcons

// One group of a meal deal: a panel, green once its minimum is met and red before, whose header
// (name, limits badge, the items chosen so far) opens and closes the item rows.
Rectangle {
    id: section

    required property ProductOptionsSheetState sheetState
    required property int groupIndex
    required property var group
    readonly property var picks: sheetState.dealStates[groupIndex]
    readonly property bool satisfied: picks.satisfied
    readonly property bool expanded: picks.expanded
    readonly property real padding: Math.max(14, Math.min(width * 0.028, 24))

    objectName: "dealGroup:" + groupIndex
    height: header.height + body.height
    radius: 18
    color: Theme.white
    border.width: 2
    border.color: satisfied ? Theme.green500 : Theme.red500

    Item {
        id: header
        objectName: "dealGroupHeader:" + section.groupIndex
        width: parent.width
        height: headerColumn.height + 2 * section.padding

        Column {
            id: headerColumn
            x: section.padding
            y: section.padding
            width: parent.width - 2 * section.padding - arrow.width - 12
            spacing: 8

            Text {
                width: parent.width
                text: section.group.name
                wrapMode: Text.WordWrap
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Math.max(17, Math.min(section.width * 0.026, 24))
                color: Theme.grey900
            }

            Rectangle {
                visible: section.group.badge.length > 0
                width: badgeText.width + 20
                height: badgeText.height + 8
                radius: height / 2
                color: section.satisfied ? Theme.green100 : Theme.red100

                Text {
                    id: badgeText
                    objectName: "dealGroupBadge:" + section.groupIndex
                    anchors.centerIn: parent
                    text: section.group.badge
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: Math.max(12, Math.min(section.width * 0.018, 16))
                    color: section.satisfied ? Theme.green800 : Theme.red800
                }
            }

            Text {
                objectName: "dealGroupSummary:" + section.groupIndex
                visible: text.length > 0
                width: parent.width
                text: section.picks.summary
                wrapMode: Text.WordWrap
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Math.max(14, Math.min(section.width * 0.02, 18))
                color: Theme.green700
            }
        }

        PathIcon {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: section.padding
            anchors.verticalCenter: parent.verticalCenter
            size: Math.max(24, Math.min(section.width * 0.035, 34))
            path: section.expanded ? OptionIcons.chevronUp : OptionIcons.chevronDown
            color: Theme.grey600
        }

        TapHandler {
            onTapped: section.sheetState.toggleDealGroup(section.groupIndex)
        }
    }

    CollapsingBody {
        id: body
        x: section.padding
        y: header.height
        width: parent.width - 2 * section.padding
        shown: section.expanded
        duration: 300
        bottomPadding: section.padding
        column.spacing: 10

        Repeater {
            model: section.group.items

            DealItemRow {
                required property int index
                required property var modelData
                readonly property var pick: section.picks.items[index]

                objectName: "dealItem:" + section.groupIndex + ":" + index
                stepperName: objectName + ":"
                width: parent.width
                name: modelData.name
                imageUrl: modelData.imageUrl
                chosen: pick.chosen
                summary: pick.summary
                showPencil: pick.showPencil
                showHint: pick.showHint
                priceText: pick.priceText
                quantity: pick.quantity
                canIncrease: section.picks.canIncrease
                brandColor: section.sheetState.brandColor
                onTapped: section.sheetState.tapDealItem(section.groupIndex, index)
                onPlus: section.sheetState.increaseDealItem(section.groupIndex, index)
                onMinus: section.sheetState.decreaseDealItem(section.groupIndex, index)
            }
        }
    }
}
