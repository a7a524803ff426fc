import QtQuick

// What the kiosk shows instead of itself when the start-up failed before the root app was built.
Rectangle {
    id: screen
    objectName: "startupErrorScreen"
    required property string errorText
    color: "#000000"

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
            color: "#ff0000"
            font.pointSize: 14
            wrapMode: Text.Wrap
        }
    }
}
