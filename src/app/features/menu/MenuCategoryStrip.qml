import QtQuick
import Kiosk

// The narrow layout's category row under the top bar: a spinner while the menu loads, then the
// visible categories, scrolled sideways.
Rectangle {
    id: strip

    required property TakeawayMenuScreenState menu
    property real pictureSize: 56
    property real screenWidth: width

    implicitHeight: pictureSize + 50
    color: Theme.white

    Spinner {
        anchors.centerIn: parent
        visible: strip.menu.isLoading
        size: 32
        color: strip.menu.accentColor
    }

    ListView {
        objectName: "menuCategoryStrip"
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.topMargin: 8
        visible: !strip.menu.isLoading
        orientation: ListView.Horizontal
        model: strip.menu.categories
        spacing: 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        delegate: MenuCategoryEntry {
            required property int index
            pictureSize: strip.pictureSize
            singleLine: true
            labelSize: 12
            accentColor: strip.menu.accentColor
            backdrop: strip.color
            onTapped: strip.menu.selectCategoryAt(index)
        }
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.grey200
    }
}
