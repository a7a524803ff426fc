import QtQuick
import Kiosk

// The top of a provider page: the control panel's staff bar, a thin line and the white title band.
Column {
    id: header
    property color accent: Theme.brand
    property string title
    property string subtitle
    property real titleMin: 22
    property real titleMax: 38
    property real screenHeight: 1920
    // The staff bar's BACK.
    signal back()

    width: parent ? parent.width : 0

    ControlPanelSharedHeader {
        width: header.width
        accentColor: header.accent
        backLabel: "BACK"
        backAction: function() { header.back() }
        screenHeight: header.screenHeight
    }

    Rectangle { width: header.width; height: 1; color: Theme.grey200 }

    Rectangle {
        visible: header.title.length > 0
        width: header.width
        height: titleColumn.height + 40
        color: Theme.white

        Column {
            id: titleColumn
            anchors { left: parent.left; right: parent.right; leftMargin: 24; rightMargin: 24; verticalCenter: parent.verticalCenter }
            spacing: 4
            Text {
                objectName: "providerTitle"
                width: parent.width
                text: header.title
                color: Theme.grey900
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.letterSpacing: -0.5
                font.pixelSize: Math.max(header.titleMin, Math.min(header.width * 0.05, header.titleMax))
            }
            Text {
                objectName: "providerSubtitle"
                width: parent.width
                visible: header.subtitle.length > 0
                text: header.subtitle
                color: Theme.grey500
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.weight: Font.Medium
                font.pixelSize: Theme.bodyLarge
            }
        }
    }
}
