import QtQuick
import Kiosk
import "optionIcons.js" as OptionIcons

// The level tiles of one spicy group; a tap chooses the level, there is no way back to none.
Flow {
    id: grid

    required property ProductOptionsSheetState sheetState
    required property int groupIndex
    required property var levels
    readonly property int columns: levels.length <= 2 ? Math.max(1, levels.length)
                                                      : width < 500 ? 2 : width < 800 ? 3 : 4
    readonly property real tileWidth: (width - (columns - 1) * spacing) / columns - 1

    spacing: 10

    Repeater {
        model: grid.levels

        OptionTile {
            required property int index
            required property var modelData

            objectName: "spicyTile:" + grid.groupIndex + ":" + index
            width: grid.tileWidth
            label: modelData.name
            imageSource: modelData.image
            placeholderIcon: OptionIcons.fire
            brandColor: grid.sheetState.brandColor
            selected: grid.sheetState.spicySelection[grid.groupIndex] === index
            onTapped: grid.sheetState.selectSpicyLevel(grid.groupIndex, index)
        }
    }
}
