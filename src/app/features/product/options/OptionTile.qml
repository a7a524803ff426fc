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
    property color brandColor: "#f97316"
    // 0: the tile takes the height of its content.
    property real fixedHeight: 0
    readonly property real pictureSide: Math.min(width * 0.5, fixedHeight > 0 ? fixedHeight * 0.42 : 84)

    signal tapped()

    height: fixedHeight > 0 ? fixedHeight : column.implicitHeight + 24
    radius: 14
    color: selected ? Qt.rgba(brandColor.r, brandColor.g, brandColor.b, 0.06) : "#ffffff"
    border.width: selected ? 2.5 : 1
    border.color: selected ? brandColor : "#e5e7eb"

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
                color: "#f3f4f6"
                visible: picture.status !== NetworkImage.Ready

                PathIcon {
                    anchors.centerIn: parent
                    size: parent.width * 0.55
                    path: tile.placeholderIcon
                    color: "#9ca3af"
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
            font.family: "Montserrat"
            font.weight: tile.selected ? Font.Bold : Font.DemiBold
            font.pixelSize: Math.max(13, Math.min(tile.width * 0.085, 19))
            color: tile.selected ? tile.brandColor : "#1f2937"
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: tile.priceText.length > 0
            text: tile.priceText
            font.family: "Montserrat"
            font.weight: Font.DemiBold
            font.pixelSize: Math.max(12, Math.min(tile.width * 0.075, 17))
            color: "#6b7280"
        }
    }

    TapHandler {
        onTapped: tile.tapped()
    }
}
