import QtQuick
import Kiosk

// The ingredient rows of one customise group: keep, add extra (when it has a price) or remove each
// ingredient. Narrow sheets put the name above the buttons.
Column {
    id: group

    required property ProductOptionsSheetState sheetState
    required property int groupIndex
    required property var ingredients
    required property bool narrow

    spacing: group.narrow ? 18 : 12

    Repeater {
        model: group.ingredients

        Item {
            id: row

            required property int index
            required property var modelData
            readonly property string key: group.groupIndex + "_" + index
            readonly property string choice: group.sheetState.ingredientChoices[group.groupIndex][index]
            readonly property var choices: modelData.extraLabel.length > 0
                                           ? [["regular", "Regular"], ["extra", modelData.extraLabel], ["remove", "Remove"]]
                                           : [["regular", "Regular"], ["remove", "Remove"]]
            readonly property real nameWidth: group.narrow ? width : width * 3 / (3 + (choices.length === 3 ? 7 : 5))

            width: group.width
            height: group.narrow ? name.height + 8 + buttons.height : Math.max(name.height, buttons.height)

            Text {
                id: name
                width: row.nameWidth - (group.narrow ? 0 : 12)
                anchors.verticalCenter: group.narrow ? undefined : parent.verticalCenter
                text: row.modelData.name
                wrapMode: Text.WordWrap
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Math.max(15, Math.min(group.width * 0.022, 19))
                color: Theme.grey800
            }

            Row {
                id: buttons
                x: group.narrow ? 0 : row.nameWidth
                y: group.narrow ? name.height + 8 : (row.height - height) / 2
                width: row.width - x
                spacing: 8

                Repeater {
                    model: row.choices

                    OptionsIngredientButton {
                        required property var modelData

                        objectName: "ingredientButton:" + row.key + ":" + modelData[0]
                        width: (buttons.width - (row.choices.length - 1) * buttons.spacing) / row.choices.length
                        label: modelData[0] === "remove" && row.choice === "remove" ? "Removed" : modelData[1]
                        selected: row.choice === modelData[0]
                        brandColor: group.sheetState.brandColor
                        onTapped: group.sheetState.chooseIngredient(group.groupIndex, row.index, modelData[0])
                    }
                }
            }
        }
    }
}
