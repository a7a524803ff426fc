import QtQuick
import Kiosk

// One choice of a customisable ingredient ("Regular", "Extra ...", "Remove").
Rectangle {
    id: button

    property string label
    property bool selected: false
    property color brandColor: Theme.brand

    signal tapped()

    height: Math.max(44, Math.min(width * 0.36, 56))
    radius: 12
    color: selected ? Qt.rgba(brandColor.r, brandColor.g, brandColor.b, 0.08) : Theme.white
    border.width: selected ? 1.5 : 1
    border.color: selected ? brandColor : Theme.grey300

    Text {
        anchors.centerIn: parent
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        text: button.label
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.weight: button.selected ? Font.Bold : Font.Medium
        font.pixelSize: Math.max(13, Math.min(button.width * 0.12, 17))
        color: button.selected ? button.brandColor : Theme.grey500
    }

    TapHandler {
        onTapped: button.tapped()
    }
}
