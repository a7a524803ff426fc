import QtQuick
import Kiosk
import "optionIcons.js" as OptionIcons

// The size tiles: one or two sizes share the width, more go four to a row. One is always chosen.
Flow {
    id: grid

    required property ProductOptionsSheetState sheetState
    readonly property var tiles: sheetState.sizeTiles
    readonly property int columns: tiles.length <= 2 ? Math.max(1, tiles.length) : 4
    readonly property real tileWidth: (width - (columns - 1) * spacing) / columns

    spacing: 10

    Repeater {
        model: grid.tiles

        OptionTile {
            required property int index
            required property var modelData

            objectName: "sizeTile:" + index
            width: grid.tileWidth
            fixedHeight: Math.max(110, Math.min(grid.width * 0.32, 150))
            label: modelData.name
            priceText: modelData.priceText
            imageSource: modelData.image
            placeholderIcon: OptionIcons.dinner
            brandColor: grid.sheetState.brandColor
            selected: grid.sheetState.selectedSize === index
            onTapped: grid.sheetState.selectSize(index)
        }
    }
}
