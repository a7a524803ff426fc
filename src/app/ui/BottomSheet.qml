import QtQuick
import Kiosk

// The frame of a modal bottom sheet route: a dimmed barrier over the screen and a full-width panel
// with rounded top corners at the bottom. The panel takes its content's height (up to the whole
// screen) unless panelHeight is set. A tap on the barrier or a downward drag of the handle closes
// the route with dismissResult (none unless set), unless dismissible is false. The sheet fades in
// where it stands rather than sliding, so its buttons are where they look from the first frame on.
// Taps are taken by TapHandlers only: nothing across the panel may take a tap meant for a button
// inside it.
Item {
    id: sheet

    property int routeId: -1
    property bool dismissible: true
    property var dismissResult
    property real panelHeight: -1
    property color panelColor: Theme.white
    property real cornerRadius: 24
    property bool showHandle: true
    readonly property real handleAreaHeight: showHandle ? 36 : 0
    readonly property alias panel: panel
    default property alias content: body.data
    // 0 while hidden, 1 once faded in.
    property real progress: 0
    property real dragOffset: 0

    function close(result) {
        Navigator.popRoute(sheet.routeId, result)
    }

    function dismiss() {
        if (sheet.dismissible)
            sheet.close(sheet.dismissResult)
    }

    Rectangle {
        id: barrier
        objectName: "sheetBarrier"
        anchors.fill: parent
        color: Theme.black
        opacity: 0.54 * sheet.progress * (1 - Math.min(1, sheet.dragOffset / Math.max(1, panel.height)))

        // A tap on the panel reaches the barrier too; only one beside it dismisses.
        TapOutside {
            outsideOf: panel
            onTappedOutside: sheet.dismiss()
        }
    }

    Rectangle {
        id: panel
        objectName: "sheetPanel"
        width: parent.width
        height: sheet.panelHeight >= 0
                ? Math.min(sheet.height, sheet.panelHeight)
                : Math.min(sheet.height, sheet.handleAreaHeight + body.childrenRect.height)
        anchors.bottom: parent.bottom
        color: sheet.panelColor
        radius: sheet.cornerRadius
        opacity: sheet.progress
        transform: Translate { y: sheet.dragOffset }

        // Squares off the lower corners: only the top of the panel is rounded.
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: sheet.cornerRadius
            color: sheet.panelColor
        }

        Item {
            id: handleArea
            width: parent.width
            height: sheet.handleAreaHeight
            visible: sheet.showHandle

            Rectangle {
                anchors.centerIn: parent
                width: 48
                height: 5
                radius: 2.5
                color: Theme.grey300
            }

            DragHandler {
                id: drag
                target: null
                xAxis.enabled: false
                enabled: sheet.dismissible
                onTranslationChanged: {
                    if (active)
                        sheet.dragOffset = Math.max(0, translation.y)
                }
                onActiveChanged: {
                    if (active) {
                        settle.stop()
                        return
                    }
                    if (sheet.dragOffset > panel.height * 0.25)
                        sheet.dismiss()
                    else
                        settle.restart()
                }
            }
        }

        Item {
            id: body
            anchors { top: handleArea.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        }
    }

    NumberAnimation on progress {
        from: 0
        to: 1
        duration: 200
        easing.type: Easing.OutCubic
    }

    NumberAnimation {
        id: settle
        target: sheet
        property: "dragOffset"
        to: 0
        duration: 200
        easing.type: Easing.OutCubic
    }
}
