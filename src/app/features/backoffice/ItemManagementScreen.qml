import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The item management screen: search and availability filter on top, the items below, the
// on-screen keyboard for the search at the bottom.
Rectangle {
    id: screen
    objectName: "itemManagementScreen"
    property int routeId: -1
    property color accentColor: Theme.brand
    readonly property real baseSize: Math.max(13, Math.min(16, width * 0.022))
    readonly property real titleSize: Math.max(20, Math.min(28, width * 0.034))
    color: Theme.grey100

    ItemManagementScreenState {
        id: screenState
        accentColor: screen.accentColor
    }

    ControlPanelSharedHeader {
        id: header
        width: parent.width
        accentColor: screen.accentColor
        routeId: screen.routeId
        screenHeight: screen.height
    }

    Column {
        id: top
        anchors { top: header.bottom; topMargin: 20; left: parent.left; leftMargin: 24; right: parent.right; rightMargin: 24 }
        spacing: 14
        z: 2

        Column {
            spacing: 4
            Text {
                text: "Item Management"
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: screen.titleSize
            }
            Text {
                visible: text.length > 0
                text: screenState.branchText
                color: Theme.grey500
                font.family: Theme.fontFamily
                font.pixelSize: screen.baseSize - 1
            }
        }

        Row {
            id: filters
            width: parent.width
            spacing: 12
            readonly property real shared: width - searchButton.width - 2 * spacing

            Rectangle {
                id: searchField
                objectName: "itemSearchField"
                width: filters.shared * 3 / 5
                height: 64
                radius: 12
                color: Theme.white
                border.width: screenState.showKeyboard ? 1.5 : 1
                border.color: screenState.showKeyboard ? screen.accentColor : Theme.grey300
                PathIcon {
                    id: magnifier
                    anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                    size: 24
                    path: Icons.search
                    color: Theme.grey500
                }
                Text {
                    id: searchText
                    anchors { left: magnifier.right; leftMargin: 10; right: clearSearch.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                    text: screenState.searchController.text.length > 0 ? screenState.searchController.text : "Search by item name"
                    color: screenState.searchController.text.length > 0 ? Theme.grey900 : Theme.grey400
                    font.family: Theme.fontFamily
                    font.pixelSize: screen.baseSize + 1
                    elide: Text.ElideLeft
                }
                Rectangle {
                    anchors { left: searchText.left; leftMargin: screenState.searchController.text.length > 0 ? Math.min(searchText.contentWidth, searchText.width) + 2 : 0; verticalCenter: parent.verticalCenter }
                    visible: screenState.showKeyboard
                    width: 2
                    height: 26
                    color: screen.accentColor
                }
                TapHandler { onTapped: screenState.focusSearch() }
                PathIcon {
                    id: clearSearch
                    objectName: "itemSearchClear"
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    visible: screenState.searchController.text.length > 0
                    width: visible ? 28 : 0
                    size: 22
                    path: Icons.close
                    color: Theme.grey500
                    TapHandler { onTapped: screenState.clearSearch() }
                }
            }

            ChoiceDropDown {
                objectName: "itemStatusFilter"
                width: filters.shared * 2 / 5
                entries: [
                    { value: "", label: "All Status" },
                    { value: "1", label: "Active", color: Theme.green600 },
                    { value: "0", label: "Inactive", color: Theme.red600 }
                ]
                currentLabel: screenState.statusFilter === "1" ? "Active" : screenState.statusFilter === "0" ? "Inactive" : "All Status"
                currentColor: screenState.statusFilter === "1" ? Theme.green600 : screenState.statusFilter === "0" ? Theme.red600 : Theme.grey800
                onChosen: function(value) { screenState.chooseStatus(value) }
            }

            Rectangle {
                id: searchButton
                objectName: "itemSearchButton"
                width: searchLabel.implicitWidth + 40
                height: 64
                radius: 12
                color: screen.accentColor
                Text {
                    id: searchLabel
                    anchors.centerIn: parent
                    text: "Search"
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: screen.baseSize + 1
                }
                TapHandler { onTapped: screenState.applySearch() }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.grey200 }
    }

    Item {
        id: body
        anchors { top: top.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: keyboard.top }

        // A tap on the list puts the keyboard away.
        TapHandler { onTapped: screenState.dismissKeyboard() }

        Spinner {
            objectName: "itemsLoading"
            anchors.centerIn: parent
            visible: screenState.loading
            color: screen.accentColor
            size: 56
        }

        Text {
            objectName: "itemsEmpty"
            anchors.centerIn: parent
            visible: !screenState.loading && !screenState.hasItems
            text: "No items found"
            color: Theme.grey500
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Theme.titleSmall
        }

        ListView {
            id: list
            objectName: "itemsList"
            anchors { fill: parent; leftMargin: 24; rightMargin: 24 }
            visible: !screenState.loading && screenState.hasItems
            clip: true
            spacing: 12
            bottomMargin: 24
            model: screenState.items
            delegate: ManagedItemRow {
                width: list.width
                row: model.row
                accentColor: screen.accentColor
                baseSize: screen.baseSize
                onSwitchTapped: screenState.toggleStatus(index)
                onEditTapped: screenState.editPrice(index)
            }
            footer: Item {
                width: list.width
                height: screenState.loadingMore ? 72 : 0
                Spinner {
                    anchors.centerIn: parent
                    visible: screenState.loadingMore
                    color: screen.accentColor
                    size: 32
                }
            }
            onContentYChanged: {
                if (contentHeight > height && contentY + height >= contentHeight - 200)
                    screenState.loadMore()
            }
        }
    }

    VirtualKeyboard {
        id: keyboard
        objectName: "itemSearchKeyboard"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: screenState.showKeyboard
        height: visible ? implicitHeight : 0
        controller: screenState.searchController
        isNumeric: false
        onReturnPressed: screenState.applySearch()
    }

    BackOfficeToast {
        objectName: "itemToast"
        anchors { left: parent.left; right: parent.right; bottom: keyboard.top; margins: 16 }
        text: screenState.toastText
        isError: screenState.toastIsError
        shown: screenState.toastShown
    }
}
