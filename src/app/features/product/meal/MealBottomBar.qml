import QtQuick
import Kiosk

// The bar under the meal step's sections: the quantity stepper with the total, then "Cancel" and
// "Add to Cart" (or "Update Cart") side by side.
Rectangle {
    id: bar

    required property MealStepState sheetState
    required property bool narrow
    readonly property real margin: narrow ? 16 : 32
    readonly property real buttonHeight: narrow ? 52 : 76
    readonly property real buttonFont: narrow ? 17 : 25
    readonly property real stepSide: narrow ? 38 : 52

    height: content.height + 2 * margin
    color: Theme.white

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.grey200
    }

    Column {
        id: content
        x: bar.margin
        y: bar.margin
        width: bar.width - 2 * bar.margin
        spacing: bar.narrow ? 12 : 20

        Row {
            anchors.right: parent.right
            spacing: bar.narrow ? 14 : 22

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: bar.narrow ? 10 : 14

                OptionsStepperButton {
                    objectName: "mealQuantityMinus"
                    side: bar.stepSide
                    onTapped: bar.sheetState.decreaseQuantity()
                }

                Text {
                    objectName: "mealQuantityValue"
                    width: bar.stepSide * 0.9
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: bar.sheetState.quantity
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: bar.narrow ? 19 : 26
                    color: Theme.grey900
                }

                OptionsStepperButton {
                    objectName: "mealQuantityPlus"
                    side: bar.stepSide
                    plus: true
                    fillColor: bar.sheetState.brandColor
                    active: bar.sheetState.canIncreaseQuantity
                    onTapped: bar.sheetState.increaseQuantity()
                }
            }

            Text {
                objectName: "mealTotal"
                anchors.verticalCenter: parent.verticalCenter
                text: bar.sheetState.totalText
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: bar.narrow ? 24 : 36
                color: bar.sheetState.brandColor
            }
        }

        Row {
            width: parent.width
            spacing: bar.narrow ? 12 : 20

            Rectangle {
                objectName: "mealCancel"
                width: (parent.width - parent.spacing) / 2
                height: bar.buttonHeight
                radius: 16
                color: cancelTap.pressed ? Theme.grey700 : Theme.grey600

                Text {
                    anchors.centerIn: parent
                    text: "Cancel"
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: bar.buttonFont
                    color: Theme.white
                }

                TapHandler {
                    id: cancelTap
                    onTapped: bar.sheetState.cancel()
                }
            }

            Rectangle {
                objectName: "mealAdd"
                width: (parent.width - parent.spacing) / 2
                height: bar.buttonHeight
                radius: 16
                color: addTap.pressed ? Qt.darker(bar.sheetState.brandColor, 1.15) : bar.sheetState.brandColor

                Text {
                    objectName: "mealAddLabel"
                    anchors.centerIn: parent
                    text: bar.sheetState.primaryLabel
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: bar.buttonFont
                    color: Theme.white
                }

                TapHandler {
                    id: addTap
                    onTapped: bar.sheetState.tapAdd()
                }
            }
        }
    }
}
