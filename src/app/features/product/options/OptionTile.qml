import QtQuick
import Kiosk
import "optionIcons.js" as OptionIcons

// One tile of a size, spicy level or crust grid: the picture (or its placeholder), the label and,
// when given, the price step. A selected tile shows its border and label in the brand colour.
Rectangle {
    id: tile

    property string label
    property string priceText
    property string imageSource
    property string placeholderIcon: OptionIcons.dinner
    property bool selected: false
    property color brandColor: Theme.brand
    // 0: the tile takes the height of its content.
    property real fixedHeight: 0
    readonly property real pictureSide: Math.min(width * 0.5, fixedHeight > 0 ? fixedHeight * 0.42 : 84)

    signal tapped()

    height: fixedHeight > 0 ? fixedHeight : column.implicitHeight + 24
    radius: 14
    color: selected ? Qt.rgba(brandColor.r, brandColor.g, brandColor.b, 0.06) : Theme.white
    border.width: selected ? 2.5 : 1
    border.color: selected ? brandColor : Theme.grey200

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 6

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: tile.pictureSide
            height: tile.pictureSide

            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Theme.grey100
                visible: picture.status !== NetworkImage.Ready

                PathIcon {
                    anchors.centerIn: parent
                    size: parent.width * 0.55
                    path: tile.placeholderIcon
                    color: Theme.grey400
                    strokeWidth: 1.6
                }
            }

            NetworkImage {
                id: picture
                anchors.fill: parent
                source: tile.imageSource
                fillMode: NetworkImage.PreserveAspectCrop
                visible: status === NetworkImage.Ready
            }
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.label
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.weight: tile.selected ? Font.Bold : Font.DemiBold
            font.pixelSize: Math.max(13, Math.min(tile.width * 0.085, 19))
            color: tile.selected ? tile.brandColor : Theme.grey800
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: tile.priceText.length > 0
            text: tile.priceText
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Math.max(12, Math.min(tile.width * 0.075, 17))
            color: Theme.grey500
        }
    }

    TapHandler {
        onTapped: tile.tapped()
    }
}
