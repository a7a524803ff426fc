import QtQuick

// The body of a section that opens and closes: opening makes room at once and fades the content
// in; closing gives the room back at once, so that the sections below stand where they will stay
// when the sheet scrolls to one of them. A closed body is not shown at all and takes no tap.
Item {
    id: body

    property bool shown: false
    property int duration: 250
    property real bottomPadding: 0
    default property alias content: column.data
    readonly property alias column: column

    width: parent ? parent.width : 0
    height: shown ? column.implicitHeight + bottomPadding : 0
    visible: shown
    clip: true

    onShownChanged: {
        if (shown)
            fadeIn.restart()
    }

    Column {
        id: column
        width: parent.width
    }

    NumberAnimation {
        id: fadeIn
        target: column
        property: "opacity"
        from: 0
        to: 1
        duration: body.duration
    }
}
