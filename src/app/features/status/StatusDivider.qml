import QtQuick

// A small dot between two lines that fade out towards the sides.
Row {
    id: divider
    property color color
    property real lineLength: 180

    spacing: 18

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: divider.lineLength
        height: 3
        radius: 1.5
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: divider.color }
        }
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        radius: 7
        color: divider.color
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: divider.lineLength
        height: 3
        radius: 1.5
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: divider.color }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
