import QtQuick
import Kiosk

// A floating notice, green with a check mark unless told otherwise; it shows while `shown` holds.
// Whoever shows it decides how long.
Rectangle {
    id: bar

    property string text
    property bool shown: false
    property color barColor: Theme.green600
    property string iconPath: "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M8 12.5l2.7 2.7L16 9.8"

    height: Math.max(52, label.implicitHeight + 28)
    radius: 12
    color: bar.barColor
    visible: opacity > 0
    opacity: shown ? 1 : 0

    Behavior on opacity { NumberAnimation { duration: 180 } }

    PathIcon {
        id: check
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        size: 24
        color: Theme.white
        path: bar.iconPath
    }

    Text {
        id: label
        objectName: "snackBarText"
        anchors { left: check.right; leftMargin: 12; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        text: bar.text
        color: Theme.white
        font.family: Theme.fontFamily
        font.weight: Font.DemiBold
        font.pixelSize: Theme.bodySmall
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
