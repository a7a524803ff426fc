import QtQuick
import Kiosk

// The thin bar along the right edge of a flickable taller inside than its view: where the view
// stands, shown while it moves and fading out after. It sits beside the flickable, in its parent.
Rectangle {
    id: bar

    required property Flickable flickable
    readonly property real position: Math.max(0, Math.min(flickable.visibleArea.yPosition, 1 - flickable.visibleArea.heightRatio))

    x: flickable.x + flickable.width - width - 2
    y: flickable.y + position * flickable.height
    width: 4
    height: Math.min(1, flickable.visibleArea.heightRatio) * flickable.height
    radius: width / 2
    color: Theme.grey400
    visible: flickable.contentHeight > flickable.height
    opacity: 0

    states: State {
        name: "moving"
        when: bar.flickable.moving
        PropertyChanges { target: bar; opacity: 0.75 }
    }
    transitions: Transition {
        from: "moving"
        SequentialAnimation {
            PauseAnimation { duration: 450 }
            NumberAnimation { property: "opacity"; duration: 200 }
        }
    }
}
