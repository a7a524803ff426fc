import QtQuick

// What the kiosk shows instead of itself when the start-up failed before the root app was built.
// It stands outside the Kiosk module, which may not be importable then, so it names its colours
// itself rather than through Theme.
Rectangle {
    id: screen
    objectName: "startupErrorScreen"
    required property string errorText
    color: "black"

    Flickable {
        anchors.fill: parent
        anchors.margins: 24
        contentWidth: width
        contentHeight: errorLabel.implicitHeight

        Text {
            id: errorLabel
            objectName: "startupErrorText"
            width: parent.width
            text: screen.errorText
            color: "red"
            font.pointSize: 14
            wrapMode: Text.Wrap
        }
    }
}
