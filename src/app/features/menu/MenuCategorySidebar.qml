import QtQuick
import Kiosk

// The wide layout's category column: a spinner while the menu loads, then the visible categories.
Rectangle {
    id: sidebar

    required property TakeawayMenuScreenState menu
    property real screenWidth: width

    color: Theme.grey50

    Spinner {
        anchors { top: parent.top; topMargin: 40; horizontalCenter: parent.horizontalCenter }
        visible: sidebar.menu.isLoading
        color: sidebar.menu.accentColor
    }

    ListView {
        id: list
        objectName: "menuCategorySidebar"
        anchors.fill: parent
        anchors.topMargin: 10
        visible: !sidebar.menu.isLoading
        model: sidebar.menu.categories
        spacing: 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        bottomMargin: 16

        delegate: MenuCategoryEntry {
            required property int index
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            pictureSize: Math.max(64, sidebar.width - 44)
            labelSize: Math.max(11, Math.min(15, 0.013 * sidebar.screenWidth))
            accentColor: sidebar.menu.accentColor
            backdrop: sidebar.color
            onTapped: sidebar.menu.selectCategoryAt(index)
        }
    }

    Rectangle {
        anchors { top: parent.top; bottom: parent.bottom; right: parent.right }
        width: 1
        color: Theme.grey200
    }
}
