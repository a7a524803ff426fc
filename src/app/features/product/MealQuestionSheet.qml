import QtQuick
import Kiosk

// The meal question before the options of a product that can be a meal. It closes with false
// ("Continue without a Meal") or true ("Make a Meal"); a tap outside closes it without an answer.
BottomSheet {
    id: sheet
    objectName: "mealQuestionSheet"

    readonly property color accent: Theme.brand
    readonly property real margin: Math.max(20, Math.min(width * 0.05, 48))
    readonly property real buttonHeight: Math.max(56, Math.min(width * 0.07, 76))
    readonly property real buttonText: Math.max(16, Math.min(width * 0.02, 22))

    Column {
        x: sheet.margin
        width: parent.width - 2 * sheet.margin
        topPadding: 12
        bottomPadding: sheet.margin
        spacing: 18

        Text {
            objectName: "mealQuestionTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "This item might have sides, drinks or choose options"
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Math.max(20, Math.min(sheet.width * 0.03, 32))
        }

        Item { width: 1; height: 6 }

        Rectangle {
            objectName: "mealQuestionWithoutMeal"
            width: parent.width
            height: sheet.buttonHeight
            radius: 16
            color: withoutTap.pressed ? Theme.grey50 : Theme.white
            border.color: sheet.accent
            border.width: 2

            Text {
                anchors.centerIn: parent
                text: "Continue without a Meal"
                color: sheet.accent
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: sheet.buttonText
            }
            TapHandler { id: withoutTap; onTapped: sheet.close(false) }
        }

        Rectangle {
            objectName: "mealQuestionMakeMeal"
            width: parent.width
            height: sheet.buttonHeight
            radius: 16
            color: mealTap.pressed ? Qt.darker(sheet.accent, 1.15) : sheet.accent

            Text {
                anchors.centerIn: parent
                text: "Make a Meal"
                color: Theme.white
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: sheet.buttonText
            }
            TapHandler { id: mealTap; onTapped: sheet.close(true) }
        }
    }
}
