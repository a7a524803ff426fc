import QtQuick
import Kiosk
import "../options/optionIcons.js" as OptionIcons

// One pick of the meal step (a choose option, a side or a drink): a check mark, the picture for
// sides and drinks, the name, the price and, where the limits allow more than one, a stepper. A tap
// on the stepper never counts as a tap on the row.
Rectangle {
    id: row

    property string name
    property string priceText
    property bool showPicture: false
    property string imageUrl
    property string placeholderIcon: OptionIcons.fastFood
    property int quantity: 0
    property bool picked: false
    property bool showStepper: false
    property bool plusActive: true
    property color brandColor: Theme.orange500
    property string stepperName
    readonly property real padding: Math.max(10, Math.min(width * 0.022, 18))
    readonly property real pictureSide: Math.max(48, Math.min(width * 0.085, 72))
    readonly property real stepSide: Math.max(36, Math.min(width * 0.055, 46))

    signal tapped()
    signal plus()
    signal minus()

    height: Math.max(label.height, showPicture ? pictureSide : 0, showStepper ? stepSide : 0, check.height) + 2 * padding
    radius: 14
    color: picked ? Qt.rgba(brandColor.r, brandColor.g, brandColor.b, 0.05) : Theme.white
    border.width: picked ? 2 : 1
    border.color: picked ? brandColor : Theme.grey200

    Item {
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: row.showStepper ? stepper.left : parent.right }

        TapHandler {
            onTapped: row.tapped()
        }
    }

    Rectangle {
        id: check
        x: row.padding
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(26, Math.min(row.width * 0.036, 32))
        height: width
        radius: width / 2
        color: row.picked ? row.brandColor : Theme.white
        border.width: row.picked ? 0 : 2
        border.color: Theme.grey300

        PathIcon {
            anchors.centerIn: parent
            visible: row.picked
            size: parent.width * 0.7
            path: OptionIcons.check
            color: Theme.white
            strokeWidth: 2.6
        }
    }

    Rectangle {
        id: picture
        x: check.x + check.width + 14
        anchors.verticalCenter: parent.verticalCenter
        visible: row.showPicture
        width: row.showPicture ? row.pictureSide : 0
        height: row.pictureSide
        radius: 10
        color: Theme.grey100
        clip: true

        PathIcon {
            anchors.centerIn: parent
            visible: image.status !== NetworkImage.Ready
            size: parent.width * 0.55
            path: row.placeholderIcon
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
        id: label
        x: (row.showPicture ? picture.x + picture.width : check.x + check.width) + 14
        width: (row.showStepper ? stepper.x - 12 : row.width - row.padding) - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            width: parent.width
            text: row.name
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.weight: row.picked ? Font.Bold : Font.DemiBold
            font.pixelSize: Math.max(15, Math.min(row.width * 0.024, 20))
            color: row.picked ? row.brandColor : Theme.grey800
        }

        Text {
            visible: row.priceText.length > 0
            text: row.priceText
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Math.max(13, Math.min(row.width * 0.02, 17))
            color: Theme.grey500
        }
    }

    Row {
        id: stepper
        visible: row.showStepper
        anchors.right: parent.right
        anchors.rightMargin: row.padding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        OptionsStepperButton {
            objectName: row.stepperName + "Minus"
            side: row.stepSide
            active: row.quantity > 0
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
            font.pixelSize: Math.max(16, Math.min(row.width * 0.026, 21))
            color: Theme.grey900
        }

        OptionsStepperButton {
            objectName: row.stepperName + "Plus"
            side: row.stepSide
            plus: true
            fillColor: row.brandColor
            active: row.plusActive
            onTapped: row.plus()
        }
    }
}
