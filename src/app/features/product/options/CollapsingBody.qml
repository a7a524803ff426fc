import QtQuick

// The body of a section that opens and closes: opening makes room at once and fades the content
// in; closing fades it out and then gives the room back. A closed body is not shown at all, so
// nothing inside it takes a tap.
Item {
    id: body

    property bool shown: false
    property int duration: 250
    property real bottomPadding: 0
    default property alias content: column.data
    readonly property alias column: column

    width: parent ? parent.width : 0
    height: 0
    opacity: 0
    visible: false
    clip: true

    Column {
        id: column
        width: parent.width
    }

    states: State {
        name: "shown"
        when: body.shown
        PropertyChanges {
            target: body
            height: column.implicitHeight + body.bottomPadding
            opacity: 1
            visible: true
        }
    }

    transitions: [
        Transition {
            to: "shown"
            SequentialAnimation {
                PropertyAction { properties: "height,visible" }
                NumberAnimation { property: "opacity"; duration: body.duration }
            }
        },
        Transition {
            from: "shown"
            SequentialAnimation {
                NumberAnimation { property: "opacity"; duration: body.duration }
                PropertyAction { properties: "height,visible" }
            }
        }
    ]
}
