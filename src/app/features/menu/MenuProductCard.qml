import QtQuick
import Kiosk

// A product card: a square picture (the plate emoji when there is none) and four text lines of
// fixed height (name, description, price, struck-through price), so the cards of a row line up.
// It has no fill of its own: it lies on the page's white, which a moving grid paints once.
Item {
    id: card

    property string name
    property string description
    property string priceText
    property string strikePriceText
    property string imageUrl
    property color accentColor: Theme.grey900
    property real screenWidth: 1080

    signal tapped()

    readonly property real radius: 14
    // What a line shows when it has nothing to say. Not an empty text: a Qt 6.4 Text never given a
    // text of its own watches every move of the grid, and makes each item above it do the same.
    readonly property string nothing: " "

    objectName: "product:" + name

    Item {
        id: pictureBox
        width: card.width
        height: card.width
        clip: true

        NetworkImage {
            id: picture
            anchors.fill: parent
            anchors.margins: 1
            source: card.imageUrl
        }

        // Laid out only when it shows: a cell made while the grid scrolls skips the emoji font.
        Text {
            anchors.centerIn: parent
            visible: picture.status === NetworkImage.Null || picture.status === NetworkImage.Error
            text: visible ? "\u{1F37D}\u{FE0F}" : card.nothing
            font.pixelSize: 52
        }

        // Rounds the picture's upper corners against the page.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -8
            anchors.bottomMargin: -card.radius - 8
            radius: card.radius + 8
            color: "transparent"
            border.width: 9
            border.color: Theme.white
        }
    }

    // Four lines of fixed height under the picture, 4 px apart.
    Text {
        objectName: "productName"
        x: 10
        y: pictureBox.height + 10
        width: card.width - 20
        height: 50
        text: card.name
        color: Theme.grey900
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.weight: Font.Bold
        font.pixelSize: Math.max(13, Math.min(17, 0.015 * card.screenWidth))
    }
    Text {
        x: 10
        y: pictureBox.height + 64
        width: card.width - 20
        height: 40
        text: card.description || card.nothing
        color: Theme.grey500
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignTop
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.weight: Font.Medium
        font.pixelSize: Math.max(11, Math.min(13.5, 0.0115 * card.screenWidth))
    }
    Text {
        objectName: "productPrice"
        x: 10
        y: pictureBox.height + 108
        width: card.width - 20
        height: 32
        text: card.priceText
        color: card.accentColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.fontFamily
        font.weight: Font.ExtraBold
        font.pixelSize: Math.max(15, Math.min(21, 0.018 * card.screenWidth))
    }
    Text {
        x: 10
        y: pictureBox.height + 144
        width: card.width - 20
        height: 22
        visible: card.strikePriceText !== ""
        text: card.strikePriceText || card.nothing
        color: Theme.grey400
        font.strikeout: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.fontFamily
        font.weight: Font.Medium
        font.pixelSize: Math.max(11, Math.min(15, 0.013 * card.screenWidth))
    }

    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.color: Theme.grey200
        border.width: 1
    }

    TapHandler { onTapped: card.tapped() }
}
