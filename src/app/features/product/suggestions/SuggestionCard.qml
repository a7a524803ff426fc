import QtQuick
import Kiosk

// A suggested product: the picture fitted into its area (the plate emoji when there is none), the
// name and description on two lines each, and the prices at the bottom of the card.
Rectangle {
    id: card

    property string name
    property string description
    property string imageUrl
    property string priceText
    property string strikePriceText
    property color brandColor: Theme.orange500

    signal tapped()

    radius: 16
    color: Theme.white
    border.width: 1
    border.color: Theme.grey200

    Item {
        id: pictureArea
        x: 8
        y: 8
        width: parent.width - 16
        height: width / 1.4

        NetworkImage {
            id: picture
            anchors.fill: parent
            source: card.imageUrl
            fillMode: NetworkImage.PreserveAspectFit
            visible: status === NetworkImage.Ready
        }

        Text {
            anchors.centerIn: parent
            visible: picture.status !== NetworkImage.Ready
            text: "\u{1F37D}\u{FE0F}"
            font.pixelSize: 52
        }
    }

    Column {
        anchors { top: pictureArea.bottom; left: parent.left; right: parent.right; topMargin: 8; leftMargin: 10; rightMargin: 10 }
        spacing: 4

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.name
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Math.max(13, Math.min(card.width * 0.07, 19))
            color: Theme.grey900
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.description
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(11, Math.min(card.width * 0.05, 14))
            color: Theme.grey500
        }
    }

    Column {
        anchors { bottom: parent.bottom; left: parent.left; right: parent.right; bottomMargin: 12 }
        spacing: 2

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.priceText
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: Math.max(15, Math.min(card.width * 0.075, 21))
            color: card.brandColor
        }

        Text {
            width: parent.width
            visible: card.strikePriceText.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: card.strikePriceText
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(11, Math.min(card.width * 0.055, 15))
            font.strikeout: true
            color: Theme.grey400
        }
    }

    TapHandler {
        onTapped: card.tapped()
    }
}
