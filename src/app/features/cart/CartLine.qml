import QtQuick
import Kiosk
import "cart_icons.js" as CartIcons

// One cart line. Wide (W ≥ 600): picture, name column, quantity box, price and remove in one row.
// Narrow: the picture at the left, and beside it the name column above a row of the quantity box,
// the price and remove. The picture and the whole name column open the line's edit.
Item {
    id: entry

    required property var page
    required property CartScreenState cart
    required property int lineIndex
    // name, summary, chip, imageUrl, quantity, price
    required property var line

    readonly property real imageSize: page.scaled(0.14, 56, 72)
    readonly property real controlSize: page.scaled(0.1, 36, 44)
    readonly property real iconSize: page.scaled(0.052, 18, 22)
    readonly property real smallText: page.scaled(0.031, 11, 14)
    readonly property real topRowHeight: Math.max(imageSize, nameColumn.height, controlSize)

    objectName: "cartLine:" + lineIndex
    height: page.wide ? topRowHeight + 16 : Math.max(imageSize, nameColumn.height + 8 + controlSize) + 16

    // A thin frame with minus, the quantity and plus.
    component QuantityBox: Rectangle {
        width: quantityRow.width + 2
        height: entry.controlSize + 2
        radius: 10
        color: Theme.white
        border.color: Theme.grey200
        border.width: 1

        Row {
            id: quantityRow
            anchors.centerIn: parent

            Rectangle {
                objectName: "cartLineMinus:" + entry.lineIndex
                width: entry.controlSize
                height: entry.controlSize
                radius: 9
                color: minusTap.pressed ? Theme.grey200 : Theme.grey100

                PathIcon {
                    anchors.centerIn: parent
                    size: entry.iconSize
                    strokeWidth: 2.5
                    color: Theme.grey900
                    path: CartIcons.minus
                }
                TapHandler { id: minusTap; onTapped: entry.cart.decrement(entry.lineIndex) }
            }
            Text {
                objectName: "cartLineQuantity:" + entry.lineIndex
                width: entry.page.scaled(0.09, 32, 42)
                height: entry.controlSize
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: entry.line.quantity
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: entry.page.scaled(0.04, 14, 18)
            }
            Rectangle {
                objectName: "cartLinePlus:" + entry.lineIndex
                width: entry.controlSize
                height: entry.controlSize
                radius: 9
                color: plusTap.pressed ? Qt.darker(entry.cart.brandColor, 1.15) : entry.cart.brandColor

                PathIcon {
                    anchors.centerIn: parent
                    size: entry.iconSize
                    strokeWidth: 2.5
                    color: Theme.white
                    path: CartIcons.plus
                }
                TapHandler { id: plusTap; onTapped: entry.cart.increment(entry.lineIndex) }
            }
        }
    }

    component Price: Text {
        objectName: "cartLinePrice:" + entry.lineIndex
        height: entry.controlSize
        verticalAlignment: Text.AlignVCenter
        text: entry.line.price
        color: Theme.grey900
        font.family: Theme.fontFamily
        font.weight: Font.ExtraBold
        font.pixelSize: entry.page.scaled(0.04, 14, 18)
    }

    component RemoveButton: Rectangle {
        objectName: "cartLineRemove:" + entry.lineIndex
        width: entry.controlSize
        height: entry.controlSize
        radius: 10
        color: removeTap.pressed ? Theme.red200 : Theme.red100

        PathIcon {
            anchors.centerIn: parent
            size: entry.iconSize
            color: Theme.red600
            path: CartIcons.bin
        }
        TapHandler { id: removeTap; onTapped: entry.cart.confirmRemove(entry.lineIndex) }
    }

    Item {
        id: picture
        objectName: "cartLineImage:" + entry.lineIndex
        y: 8
        width: entry.imageSize
        height: entry.imageSize

        NetworkImage {
            id: image
            anchors.fill: parent
            anchors.margins: 3
            source: entry.line.imageUrl
        }

        Text {
            anchors.centerIn: parent
            visible: image.status === NetworkImage.Null || image.status === NetworkImage.Error
            text: "\u{1F37D}\u{FE0F}"
            font.pixelSize: 26
        }

        // Rounds the picture's corners (radius 8), then the frame around it.
        Rectangle {
            anchors.fill: image
            anchors.margins: -4
            radius: 12
            color: "transparent"
            border.width: 4
            border.color: Theme.white
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: 1.5
            border.color: Theme.grey200
        }

        TapHandler { onTapped: entry.cart.edit(entry.lineIndex) }
    }

    Column {
        id: nameColumn
        objectName: "cartLineName:" + entry.lineIndex
        x: picture.width + 12
        y: 8
        width: entry.page.wide ? Math.max(0, entry.width - x - wideControls.width - 12) : entry.width - x
        spacing: 4

        Text {
            width: parent.width
            text: entry.line.name
            color: Theme.grey900
            wrapMode: Text.Wrap
            maximumLineCount: entry.page.wide ? 2 : 1
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: entry.page.scaled(0.04, 13, 18)
        }

        Text {
            width: parent.width
            visible: text.length > 0
            text: entry.line.summary
            color: Theme.grey500
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: entry.smallText
        }

        Row {
            objectName: "cartLineChip:" + entry.lineIndex
            visible: entry.line.chip.length > 0
            spacing: 2

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.line.chip
                color: entry.cart.brandColor
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: entry.smallText
            }
            PathIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: entry.smallText + 2
                color: entry.cart.brandColor
                path: CartIcons.chevronDown
            }
        }

        // The whole column, its empty parts too.
        TapHandler { onTapped: entry.cart.edit(entry.lineIndex) }
    }

    Row {
        id: wideControls
        anchors.right: parent.right
        y: 8 + (entry.topRowHeight - height) / 2
        spacing: 12
        visible: entry.page.wide

        QuantityBox {}
        Price {}
        RemoveButton {}
    }

    Item {
        x: nameColumn.x
        y: nameColumn.y + nameColumn.height + 8
        width: nameColumn.width
        height: entry.controlSize + 2
        visible: !entry.page.wide

        QuantityBox {}

        Row {
            anchors.right: parent.right
            spacing: 10

            Price {}
            RemoveButton {}
        }
    }
}
