import QtQuick

// One choice of a customisable ingredient ("Regular", "Extra ...", "Remove").
Rectangle {
    id: button

    property string label
    property bool selected: false
    property color brandColor: "#f97316"

    signal tapped()

    height: Math.max(44, Math.min(width * 0.36, 56))
    radius: 12
    color: selected ? Qt.rgba(brandColor.r, brandColor.g, brandColor.b, 0.08) : "#ffffff"
    border.width: selected ? 1.5 : 1
    border.color: selected ? brandColor : "#d1d5db"

    Text {
        anchors.centerIn: parent
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        text: button.label
        elide: Text.ElideRight
        font.family: "Montserrat"
        font.weight: button.selected ? Font.Bold : Font.Medium
        font.pixelSize: Math.max(13, Math.min(button.width * 0.12, 17))
        color: button.selected ? button.brandColor : "#6b7280"
    }

    TapHandler {
        onTapped: button.tapped()
    }
}
