import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The picture a category without one of its own shows, chosen by a word of its name.
Item {
    id: fallback

    property string kind: "menu"
    property color color: Theme.grey300
    property real size: 64

    readonly property var paths: ({
        fastFood: "M3.5 10.5h8.5l-1.2 10H4.7z M7.8 10.5V6 M7.8 6l2.7-3 M13.5 13.5a4 3.2 0 0 1 7.5 0z M13.2 16h8.1 M13.7 18.3h7.1c0 1.2-.9 2.2-2.1 2.2h-2.9c-1.2 0-2.1-1-2.1-2.2z",
        newBadge: "M12 2.5l2.3 1.9 3-.4 1 2.8 2.8 1-.4 3 1.9 2.3-1.9 2.3.4 3-2.8 1-1 2.8-3-.4-2.3 1.9-2.3-1.9-3 .4-1-2.8-2.8-1 .4-3L2.3 12l1.9-2.3-.4-3 2.8-1 1-2.8 3 .4z",
        award: "M8.5 2.5h7l-2 5h-3z M12 8.5a6 6 0 1 0 0 12a6 6 0 1 0 0-12 M12 11.5l1.1 2.2 2.4.4-1.7 1.7.4 2.4-2.2-1.1-2.2 1.1.4-2.4-1.7-1.7 2.4-.4z",
        pizza: "M12 21.5L3 6.5a15 15 0 0 1 18 0z M5.4 9.8a12 12 0 0 1 13.2 0 M10.3 12.6a1.1 1.1 0 1 0 .1 0 M13.6 15.2a1.1 1.1 0 1 0 .1 0",
        plate: "M12 4.5a7.5 7.5 0 1 0 0 15a7.5 7.5 0 1 0 0-15 M12 8.3a3.7 3.7 0 1 0 0 7.4a3.7 3.7 0 1 0 0-7.4 M2 3.5v5.5 M1 3.5v3.5a1 1 0 0 0 2 0V3.5 M2 9v11.5 M22 3.5c-1.6 1.2-1.6 5 0 6.5v10.5",
        drink: "M6 7.5h12l-1.6 14H7.6z M12 7.5l1.8-5h3.4 M6.5 11.5h11",
        burger: "M3.5 10.5a8.5 6.5 0 0 1 17 0z M2.5 13.5h19 M3.5 16.5h17c0 2.2-1.6 3.5-3.5 3.5H7c-1.9 0-3.5-1.3-3.5-3.5z",
        star: "M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z",
        menu: Icons.restaurant
    })

    width: size
    height: size

    PathIcon {
        anchors.centerIn: parent
        size: fallback.size * 0.47
        color: fallback.color
        strokeWidth: 1.8
        path: fallback.paths[fallback.kind] || fallback.paths.menu
    }

    Text {
        anchors.centerIn: parent
        visible: fallback.kind === "newBadge"
        text: "NEW"
        color: fallback.color
        font.family: Theme.fontFamily
        font.weight: Font.ExtraBold
        font.pixelSize: fallback.size * 0.1
    }
}
