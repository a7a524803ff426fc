import QtQuick

Rectangle {
    id: screen
    objectName: "placeholderScreen"
    property int routeId
    color: "#ffffff"

    Column {
        anchors.centerIn: parent
        spacing: screen.height * 0.02

        Text {
            objectName: "placeholderTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tavrello"
            font.family: "Montserrat"
            font.weight: Font.ExtraBold
            font.pixelSize: Math.max(32, screen.width * 0.09)
            color: "#1f2a37"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Self-service kiosk"
            font.family: "Montserrat"
            font.weight: Font.Medium
            font.pixelSize: Math.max(16, screen.width * 0.035)
            color: "#6b7280"
        }
    }
}
