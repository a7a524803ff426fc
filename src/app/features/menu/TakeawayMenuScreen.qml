import QtQuick
import Kiosk

// The menu: top bar, categories (a sidebar on wide screens, a strip on narrow ones), the product
// grid and, while the cart has lines, the cart bar. TakeawayMenuScreenState decides everything.
Rectangle {
    id: screen
    objectName: "menuScreen"

    property int routeId: -1
    property int orderType: 1

    color: Theme.white

    TakeawayMenuScreenState {
        id: state
        orderType: screen.orderType
        routeId: screen.routeId
    }

    TakeawayMenuMetrics {
        id: metrics
        width: screen.width
    }

    MenuTopBar {
        id: topBar
        anchors { top: parent.top; left: parent.left; right: parent.right }
        menu: state
        screenWidth: screen.width
    }

    Rectangle {
        id: topDivider
        anchors { top: topBar.bottom; left: parent.left; right: parent.right }
        height: 1
        color: Theme.grey200
    }

    MenuSearchBar {
        id: searchBar
        anchors { top: topDivider.bottom; left: parent.left; right: parent.right; margins: 12 }
        search: state.search
        accentColor: state.accentColor
        screenHeight: screen.height
    }

    MenuCategoryStrip {
        id: strip
        anchors { top: searchBar.bottom; topMargin: 4; left: parent.left; right: parent.right }
        visible: metrics.narrow
        height: visible ? implicitHeight : 0
        menu: state
        pictureSize: metrics.stripPicture
        screenWidth: screen.width
    }

    Item {
        id: productArea
        anchors { top: strip.bottom; left: parent.left; right: parent.right; bottom: cartBar.top }

        MenuCategorySidebar {
            id: sidebar
            anchors { top: parent.top; bottom: parent.bottom; left: parent.left }
            visible: !metrics.narrow
            width: metrics.sidebarWidth
            menu: state
            screenWidth: screen.width
        }

        MenuProductColumn {
            anchors { top: parent.top; bottom: parent.bottom; left: sidebar.visible ? sidebar.right : parent.left; right: parent.right }
            menu: state
            metrics: metrics
            screenWidth: screen.width
        }
    }

    MenuCartBar {
        id: cartBar
        anchors { left: parent.left; right: parent.right; bottom: keyboard.top }
        shown: state.cartCount > 0
        menu: state
        screenWidth: screen.width
    }

    // A touch anywhere but the bar and the keyboard closes the keyboard and goes on to what is there.
    MouseArea {
        anchors { top: parent.top; bottom: keyboard.top; left: parent.left; right: parent.right }
        enabled: state.search.showKeyboard
        onPressed: (mouse) => {
            if (!searchBar.contains(mapToItem(searchBar, mouse.x, mouse.y)))
                state.search.closeKeyboard()
            mouse.accepted = false
        }
    }

    // Made the first time the search asks for it, then kept: the menu opens without building keys.
    Loader {
        id: keyboard
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: state.search.showKeyboard
        height: visible ? implicitHeight : 0
        active: false
        onVisibleChanged: if (visible) active = true
        sourceComponent: VirtualKeyboard {
            objectName: "menuSearchKeyboard"
            controller: searchBar.search.controller
            isNumeric: false
            onReturnPressed: searchBar.search.closeKeyboard()
        }
    }

    SnackBar {
        objectName: "menuSnackBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: state.cartCount > 0 ? 94 : 28
        text: state.snackBarText
        shown: state.snackBarVisible
    }

    Component.onCompleted: state.start()
}
