import QtQuick
import Kiosk
import "../options/optionIcons.js" as OptionIcons

// The meal step's header: the framed product picture, the name, the description and the base price
// (the struck-through former price beside it when the line is no meal).
Column {
    id: header

    required property MealStepState sheetState
    required property real imageSide
    readonly property real textScale: Math.max(0.6, Math.min(width / 1000, 1))

    spacing: 10

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: header.imageSide
        height: header.imageSide
        radius: 22
        color: Theme.grey50
        border.width: 1
        border.color: Theme.grey200
        clip: true

        PathIcon {
            anchors.centerIn: parent
            visible: picture.status !== NetworkImage.Ready
            size: parent.width * 0.34
            path: OptionIcons.menuBook
            color: Theme.grey400
            strokeWidth: 1.4
        }

        NetworkImage {
            id: picture
            objectName: "mealPicture"
            anchors.fill: parent
            anchors.margins: 6
            source: header.sheetState.imageUrl
            fillMode: NetworkImage.PreserveAspectCrop
            visible: status === NetworkImage.Ready
        }
    }

    Item { width: 1; height: 4 }

    Text {
        objectName: "mealTitle"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: header.sheetState.title
        font.family: Theme.fontFamily
        font.weight: Font.ExtraBold
        font.pixelSize: 36 * header.textScale
        color: Theme.grey900
    }

    Text {
        width: parent.width
        visible: text.length > 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: header.sheetState.description
        lineHeight: 1.2
        font.family: Theme.fontFamily
        font.pixelSize: 21 * header.textScale
        color: Theme.grey500
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        Text {
            id: price
            objectName: "mealPrice"
            text: header.sheetState.priceText
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: 32 * header.textScale
            color: header.sheetState.brandColor
        }

        Text {
            anchors.baseline: price.baseline
            visible: text.length > 0
            text: header.sheetState.strikePriceText
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: 22 * header.textScale
            font.strikeout: true
            color: Theme.grey400
        }
    }
}
