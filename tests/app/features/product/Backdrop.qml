import QtQuick

// What stands behind the sheet in the view tests: a plain menu-like screen.
Rectangle {
    property int routeId
    color: "#f3f4f6"

    Text {
        x: 48
        y: 60
        text: "Tavrello Demo Kitchen"
        font.family: "Montserrat"
        font.weight: Font.ExtraBold
        font.pixelSize: 40
        color: "#111827"
    }
}
