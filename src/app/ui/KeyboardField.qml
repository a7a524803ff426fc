import QtQuick
import Kiosk

// A text field typed on the kiosk's own keyboard: it takes no system input, shows the text it is
// given with a blinking caret while the keyboard is up, and asks for the keyboard when tapped.
Item {
    id: field

    property alias text: typed.text
    property alias textObjectName: typed.objectName
    property alias font: typed.font
    property string placeholder
    property color caretColor: Theme.brand
    property bool editing: false
    signal tapped()

    clip: true

    Text {
        id: typed
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, parent.width - caret.width - 2)
        elide: Text.ElideLeft
        color: Theme.grey900
        font.family: Theme.fontFamily
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        x: field.editing ? caret.width + 2 : 0
        visible: typed.text.length === 0
        text: field.placeholder
        color: Theme.grey400
        font: typed.font
    }
    Rectangle {
        id: caret
        x: typed.width + 1
        anchors.verticalCenter: parent.verticalCenter
        width: 2
        height: typed.font.pixelSize * 1.25
        color: field.caretColor
        visible: field.editing && blink.lit
    }
    Timer {
        id: blink
        property bool lit: true
        interval: 530
        repeat: true
        running: field.editing
        onRunningChanged: lit = true
        onTriggered: lit = !lit
    }
    TapHandler {
        onTapped: field.tapped()
    }
}
