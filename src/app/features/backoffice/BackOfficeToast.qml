import QtQuick
import Kiosk

// The floating outcome of a back-office write: green for success, red for failure.
Rectangle {
    id: toast
    property string text
    property bool isError: false
    property bool shown: false

    height: label.implicitHeight + 32
    radius: 12
    color: isError ? Theme.red600 : Theme.green600
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 180 } }

    Text {
        id: label
        objectName: "backOfficeToastText"
        anchors { left: parent.left; right: parent.right; margins: 20; verticalCenter: parent.verticalCenter }
        text: toast.text
        color: Theme.white
        font.family: Theme.fontFamily
        font.weight: Font.DemiBold
        font.pixelSize: Theme.bodyLarge
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
}
