import QtQuick
import Kiosk

// A filled button of the cart page with white bold text.
Rectangle {
    id: button

    property string text
    property color fill: Theme.grey600
    property real fontSize: 17

    signal tapped()

    radius: 14
    color: tap.pressed ? Qt.darker(fill, 1.15) : fill

    Text {
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: button.text
        color: Theme.white
        font.family: Theme.fontFamily
        font.weight: Font.Bold
        font.pixelSize: button.fontSize
    }

    TapHandler {
        id: tap
        onTapped: button.tapped()
    }
}
