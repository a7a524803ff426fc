import QtQuick
import Kiosk

// The additional-ingredient rows: name, price and a stepper. "+" at an ingredient's maximum shows a
// snack bar instead of counting on.
Column {
    id: extras

    required property ProductOptionsSheetState sheetState
    required property bool narrow
    readonly property real stepSide: Math.max(36, Math.min(width * 0.06, 46))

    spacing: 14

    Repeater {
        model: extras.sheetState.extraIngredients

        Item {
            id: row

            required property int index
            required property var modelData
            readonly property int quantity: extras.sheetState.extraQuantities[index]
            readonly property bool atMaximum: extras.sheetState.extraAtMaximum[index]

            width: extras.width
            height: extras.narrow ? nameLine.height + 10 + stepper.height : Math.max(nameLine.height, stepper.height)

            Item {
                id: nameLine
                width: extras.narrow ? row.width : row.width - stepper.width - 16
                height: Math.max(name.height, price.height)
                anchors.verticalCenter: extras.narrow ? undefined : parent.verticalCenter

                Text {
                    id: name
                    width: parent.width - price.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.name
                    wrapMode: Text.WordWrap
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: Math.max(15, Math.min(extras.width * 0.022, 19))
                    color: Theme.grey800
                }

                Text {
                    id: price
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.priceText
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Math.max(14, Math.min(extras.width * 0.021, 18))
                    color: Theme.grey600
                }
            }

            Row {
                id: stepper
                anchors.right: parent.right
                y: extras.narrow ? nameLine.height + 10 : (row.height - height) / 2
                spacing: 12

                OptionsStepperButton {
                    objectName: "extraMinus:" + row.index
                    side: extras.stepSide
                                        onTapped: extras.sheetState.decreaseExtra(row.index)
                }

                Text {
                    objectName: "extraQuantity:" + row.index
                    width: extras.stepSide * 0.8
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: row.quantity
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Math.max(16, Math.min(extras.width * 0.024, 21))
                    color: Theme.grey900
                }

                OptionsStepperButton {
                    objectName: "extraPlus:" + row.index
                    side: extras.stepSide
                    plus: true
                    fillColor: extras.sheetState.brandColor
                    active: !row.atMaximum
                    onTapped: extras.sheetState.increaseExtra(row.index)
                }
            }
        }
    }
}
