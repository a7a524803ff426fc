import QtQuick
import Kiosk
import "optionIcons.js" as OptionIcons

// The option tiles of one crust group; single-choice groups keep one option, multiple-choice
// groups toggle each option.
Flow {
    id: grid

    required property ProductOptionsSheetState sheetState
    required property int groupIndex
    required property var options
    readonly property int columns: options.length <= 2 ? Math.max(1, options.length)
                                                       : width < 500 ? 2 : width < 800 ? 3 : 4
    readonly property real tileWidth: (width - (columns - 1) * spacing) / columns - 1

    spacing: 12

    Repeater {
        model: grid.options

        OptionTile {
            required property int index
            required property var modelData

            objectName: "crustTile:" + grid.groupIndex + ":" + index
            width: grid.tileWidth
            label: modelData.name
            priceText: modelData.priceText
            imageSource: modelData.image
            placeholderIcon: OptionIcons.pizza
            brandColor: grid.sheetState.brandColor
            selected: grid.sheetState.crustSelection[grid.groupIndex].indexOf(index) >= 0
            onTapped: grid.sheetState.tapCrustOption(grid.groupIndex, index)
        }
    }
}
