import QtQuick
import Kiosk
import "staff_icons.js" as StaffIcons

// One action card of the control panel: a white tile with the card's symbol in a tinted circle
// and its label. The printer card adds the printer switch in the opposite corner; a tap on the
// switch toggles the printer, a tap anywhere else runs the card.
Rectangle {
    id: card

    property string cardId
    property string label
    property color accentColor: Theme.brand
    property real screenWidth: 1080
    property bool hasSwitch: false
    property bool switchOn: false
    // The height the card's content needs; the grid gives a row its tallest card's height.
    readonly property real contentHeight: content.implicitHeight + 2 * padding
    readonly property real padding: 16
    readonly property real circleSize: Math.max(40, Math.min(58, 0.065 * screenWidth))
    readonly property real labelSize: Math.max(13, Math.min(18, 0.022 * screenWidth))

    signal tapped()
    signal switchTapped()

    objectName: "controlPanelCard_" + cardId
    radius: 16
    color: Theme.white
    border.color: Theme.grey200
    border.width: 1

    Column {
        id: content
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 12

        Rectangle {
            width: card.circleSize
            height: width
            radius: width / 2
            color: Qt.rgba(card.accentColor.r, card.accentColor.g, card.accentColor.b, 0.1)
            PathIcon {
                anchors.centerIn: parent
                size: card.circleSize / 2
                path: StaffIcons.cardIcon(card.cardId)
                color: card.accentColor
            }
        }
        Text {
            objectName: "controlPanelCardLabel_" + card.cardId
            width: parent.width
            text: card.label
            color: Theme.grey800
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            fontSizeMode: card.hasSwitch ? Text.HorizontalFit : Text.FixedSize
            minimumPixelSize: 10
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: card.labelSize
        }
    }

    PrinterSwitch {
        id: printerSwitch
        objectName: "printerSwitch"
        visible: card.hasSwitch
        anchors { right: parent.right; rightMargin: card.padding; top: parent.top; topMargin: card.padding }
        on: card.switchOn
        accentColor: card.accentColor
    }

    TapHandler {
        onTapped: (eventPoint) => {
            const at = printerSwitch.mapFromItem(card, eventPoint.position)
            // A finger is wider than the switch: a margin around it still counts.
            const onSwitch = card.hasSwitch && at.x > -12 && at.x < printerSwitch.width + 12
                             && at.y > -12 && at.y < printerSwitch.height + 12
            if (onSwitch)
                card.switchTapped()
            else
                card.tapped()
        }
    }
}
