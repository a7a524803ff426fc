import QtQuick
import Kiosk

// The price field's caret: shown while its phase is above one half, hidden otherwise, with no fade;
// the phase runs 0 to 1 and back in a second, for as long as the caret is on screen.
Rectangle {
    id: caret
    property real phase: 0
    width: 2
    height: 16
    opacity: phase > 0.5 ? 1 : 0

    SequentialAnimation on phase {
        running: caret.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 500 }
        NumberAnimation { from: 1; to: 0; duration: 500 }
    }
}
