import QtQuick
import Kiosk

// A titled, framed panel around one section of the product options sheet.
Rectangle {
    id: section

    property string title
    readonly property real padding: Math.max(14, Math.min(width * 0.03, 24))
    readonly property real innerWidth: width - 2 * padding
    default property alias content: body.data

    implicitHeight: titleText.height + body.childrenRect.height + 2 * padding + 14
    radius: 18
    color: Theme.white
    border.width: 1
    border.color: Theme.grey200

    Text {
        id: titleText
        x: section.padding
        y: section.padding
        width: section.innerWidth
        text: section.title
        wrapMode: Text.WordWrap
        font.family: Theme.fontFamily
        font.weight: Font.Bold
        font.pixelSize: Math.max(17, Math.min(section.width * 0.026, 24))
        color: Theme.grey900
    }

    Item {
        id: body
        x: section.padding
        y: titleText.y + titleText.height + 14
        width: section.innerWidth
        height: childrenRect.height
    }
}
