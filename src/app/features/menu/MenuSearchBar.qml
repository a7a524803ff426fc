import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The search bar under the top bar. The field takes no system input: a tap shows the kiosk's own
// keyboard, which types into the search's controller.
Rectangle {
    id: bar
    objectName: "menuSearchBar"

    required property MenuSearch search
    required property color accentColor
    property real screenHeight: 1920

    readonly property bool lit: search.showKeyboard || search.active
    height: Math.max(44, Math.min(62, 0.065 * screenHeight))
    radius: height / 2
    color: Theme.grey100
    border.width: lit ? 2 : 1
    border.color: lit ? accentColor : Theme.grey200

    PathIcon {
        id: searchIcon
        anchors { left: parent.left; leftMargin: bar.height * 0.35; verticalCenter: parent.verticalCenter }
        size: bar.height * 0.42
        strokeWidth: 2.2
        color: bar.lit ? bar.accentColor : Theme.grey400
        path: Icons.search
    }

    KeyboardField {
        id: field
        objectName: "menuSearchField"
        anchors { left: searchIcon.right; leftMargin: 10; right: trailing.left; rightMargin: 8; top: parent.top; bottom: parent.bottom }
        textObjectName: "menuSearchText"
        text: bar.search.controller.text
        font.weight: Font.Medium
        font.pixelSize: bar.height * 0.34
        placeholder: "Search for items..."
        caretColor: bar.accentColor
        editing: bar.search.showKeyboard
        onTapped: bar.search.openKeyboard()
    }

    Item {
        id: trailing
        anchors { right: parent.right; rightMargin: bar.height * 0.2; verticalCenter: parent.verticalCenter }
        width: bar.height * 0.62
        height: width

        Rectangle {
            objectName: "menuSearchClear"
            anchors.fill: parent
            radius: width / 2
            color: Theme.grey200
            visible: bar.search.active || bar.search.showKeyboard

            PathIcon {
                anchors.centerIn: parent
                size: parent.width * 0.5
                strokeWidth: 2.5
                color: Theme.grey600
                path: Icons.close
            }
            TapHandler {
                onTapped: bar.search.clearOrClose()
            }
        }
    }
}
