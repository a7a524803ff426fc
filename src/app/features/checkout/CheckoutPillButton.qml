import QtQuick
import Kiosk

// A full-width pill button of the checkout's sheets and dialogs.
Rectangle {
    id: pill

    property string label
    property color fill: Theme.grey900
    signal tapped()

    width: parent ? parent.width : 0
    height: 60
    radius: height / 2
    color: tap.pressed ? Qt.darker(fill, 1.2) : fill

    Text {
        anchors.centerIn: parent
        text: pill.label
        color: Theme.white
        font.family: Theme.fontFamily
        font.weight: Font.Bold
        font.pixelSize: Theme.titleSmall
    }
    TapHandler { id: tap; onTapped: pill.tapped() }
}
