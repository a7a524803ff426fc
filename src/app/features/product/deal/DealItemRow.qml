import QtQuick
import Kiosk
import "../options/optionIcons.js" as OptionIcons

// One item of a meal-deal group: its picture, name, choices and price step and, once chosen, a
// stepper. A tap on the stepper never counts as a tap on the row.
Rectangle {
    id: row

    property string name
    property string imageUrl
    property bool chosen: false
    property string summary
    property bool showPencil: false
    property bool showHint: false
    property string priceText
    property int quantity: 0
    property bool canIncrease: true
    property color brandColor: Theme.orange500
    property string stepperName
    readonly property real padding: Math.max(10, Math.min(width * 0.02, 16))
    readonly property real pictureSide: Math.max(60, Math.min(width * 0.1, 88))
    readonly property real stepSide: Math.max(36, Math.min(width * 0.055, 46))
    readonly property real textSize: Math.max(15, Math.min(width * 0.024, 20))

    signal tapped()
    signal plus()
    signal minus()

    height: Math.max(pictureSide, texts.height) + 2 * padding
    radius: 14
    color: chosen ? Qt.rgba(brandColor.r, brandColor.g, brandColor.b, 0.06) : Theme.white
    border.width: chosen ? 2 : 1
    border.color: chosen ? brandColor : Theme.grey200

    Item {
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: row.chosen ? stepper.left : parent.right }

        TapHandler {
            onTapped: row.tapped()
        }
    }

    Rectangle {
        id: picture
        x: row.padding
        anchors.verticalCenter: parent.verticalCenter
        width: row.pictureSide
        height: row.pictureSide
        radius: 10
        color: Theme.grey100
        clip: true

        PathIcon {
            anchors.centerIn: parent
            visible: image.status !== NetworkImage.Ready
            size: parent.width * 0.5
            path: OptionIcons.menuBook
            color: Theme.grey400
            strokeWidth: 1.6
        }

        NetworkImage {
            id: image
            anchors.fill: parent
            source: row.imageUrl
            fillMode: NetworkImage.PreserveAspectCrop
            visible: status === NetworkImage.Ready
        }
    }

    Column {
        id: texts
        x: picture.x + picture.width + 14
        width: (row.chosen ? stepper.x - 12 : row.width - row.padding) - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Text {
            width: parent.width
            text: row.name
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: row.textSize
            color: row.chosen ? row.brandColor : Theme.grey800
        }

        Row {
            visible: row.chosen && row.summary.length > 0
            width: parent.width
            spacing: 6

            Text {
                width: Math.min(implicitWidth, parent.width - (row.showPencil ? pencil.width + parent.spacing : 0))
                text: row.summary
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.fontFamily
                font.pixelSize: row.textSize * 0.78
                color: Theme.grey600
            }

            PathIcon {
                id: pencil
                visible: row.showPencil
                anchors.verticalCenter: parent.verticalCenter
                size: row.textSize * 0.9
                path: OptionIcons.pencil
                color: row.brandColor
                strokeWidth: 1.8
            }
        }

        Row {
            visible: row.showHint
            spacing: 6

            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: row.textSize * 0.9
                path: OptionIcons.pencil
                color: row.brandColor
                strokeWidth: 1.8
            }

            Text {
                text: "Tap to customise"
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: row.textSize * 0.78
                color: row.brandColor
            }
        }

        Text {
            visible: row.priceText.length > 0
            text: row.priceText
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: row.textSize * 0.85
            color: row.chosen ? row.brandColor : Theme.grey500
        }
    }

    Row {
        id: stepper
        visible: row.chosen
        anchors.right: parent.right
        anchors.rightMargin: row.padding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        OptionsStepperButton {
            objectName: row.stepperName + "Minus"
            side: row.stepSide
            fillColor: Theme.grey600
            onTapped: row.minus()
        }

        Text {
            objectName: row.stepperName + "Quantity"
            width: row.stepSide * 0.8
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: row.quantity
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: row.textSize
            color: Theme.grey900
        }

        OptionsStepperButton {
            objectName: row.stepperName + "Plus"
            side: row.stepSide
            plus: true
            fillColor: row.brandColor
            active: row.canIncrease
            onTapped: row.plus()
        }
    }
}
