import QtQuick

// The tap that lands outside one item: a barrier's tap beside its sheet or dialog, or the "tap
// elsewhere" that takes a field's focus away. The handler sits on an item under the other one and
// gets that item's taps too; where a tap landed is judged at its press, as the screen stood then,
// because the tap itself may move the item (a keyboard that opens, a sheet that changes height).
TapHandler {
    id: handler

    required property Item outsideOf
    signal tappedOutside()

    property bool pressedOutside: false

    onPressedChanged: {
        if (pressed)
            pressedOutside = !outsideOf.contains(outsideOf.mapFromItem(null, point.scenePosition))
    }
    onTapped: {
        if (pressedOutside)
            tappedOutside()
    }
}
