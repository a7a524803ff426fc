import QtQuick
import Kiosk

// The caret of the next box to fill: a bar 2 wide and 24 high that blinks once a second.
Rectangle {
    id: caret
    width: 2
    height: 24

    SequentialAnimation on opacity {
        loops: Animation.Infinite
        running: caret.visible
        NumberAnimation { from: 0; to: 1; duration: 500 }
        NumberAnimation { from: 1; to: 0; duration: 500 }
    }
}
