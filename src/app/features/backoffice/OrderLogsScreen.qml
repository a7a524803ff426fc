import QtQuick
import Kiosk
import "../../ui/icons.js" as UiIcons

// The orders or order logs of the branch: date chips, the kiosk choice and the order-number search
// above the list, the digit pad below it while the search is typed.
Rectangle {
    id: screen
    objectName: "orderLogsScreen"

    property int routeId: -1
    property bool ordersMode: false
    property color accentColor: Theme.brand

    color: Theme.grey100

    OrderLogsScreenState {
        id: screenState
        ordersMode: screen.ordersMode
        accentColor: screen.accentColor
    }
    Component.onCompleted: screenState.start()

    function lands(item, point) { return item.contains(item.mapFromItem(null, point)) }

    // A tap beside the keyboard and the search box puts the keyboard away.
    TapHandler {
        enabled: screenState.showKeyboard
        onTapped: (eventPoint) => {
            if (!screen.lands(keyboard, eventPoint.scenePosition) && !screen.lands(searchBox, eventPoint.scenePosition))
                screenState.hideKeyboard()
        }
    }

    // A tap beside the kiosk list and its field closes the list.
    TapHandler {
        enabled: kioskChoice.open
        onTapped: (eventPoint) => {
            if (!screen.lands(kioskChoice.list, eventPoint.scenePosition) && !screen.lands(kioskChoice, eventPoint.scenePosition))
                kioskChoice.open = false
        }
    }

    ControlPanelSharedHeader {
        id: header
        width: parent.width
        accentColor: screen.accentColor
        routeId: screen.routeId
        screenHeight: screen.height
    }

    Column {
        id: filters
        anchors { top: header.bottom; left: parent.left; right: parent.right; margins: 32 }
        spacing: 20
        // The kiosk list opens over the orders.
        z: 1

        Text {
            objectName: "orderLogsTitle"
            text: screenState.title
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: Theme.headlineMedium
        }

        Row {
            spacing: 16
            DateFilterChip {
                objectName: "fromDateChip"
                label: "From Date"
                dateText: screenState.fromDateText
                accentColor: screen.accentColor
                onTapped: screenState.pickFrom()
            }
            DateFilterChip {
                objectName: "toDateChip"
                label: "To Date"
                dateText: screenState.toDateText
                accentColor: screen.accentColor
                enabled: screenState.canPickTo
                onTapped: screenState.pickTo()
            }
            Item {
                objectName: "clearFilters"
                visible: screenState.hasFilters
                width: clearText.width + 32
                height: 64
                Text {
                    id: clearText
                    anchors.centerIn: parent
                    text: "Clear"
                    color: Theme.red600
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.bodyLarge
                }
                TapHandler { onTapped: screenState.clearFilters() }
            }
        }

        Row {
            id: searchLine
            width: parent.width
            spacing: 16

            ChoiceDropDown {
                id: kioskChoice
                objectName: "kioskChoice"
                visible: screenState.showKiosks
                width: 280
                height: 68
                entries: [{ id: "", name: "All Kiosks" }].concat(screenState.kiosks).map(function(kiosk) {
                    return { value: kiosk.id, label: kiosk.name,
                             color: kiosk.id === screenState.kioskId ? screen.accentColor : Theme.grey800 }
                })
                currentLabel: screenState.kioskLabel
                onChosen: function(value) { screenState.chooseKiosk(value) }
            }

            Rectangle {
                id: searchBox
                objectName: "orderSearchBox"
                width: searchLine.width - searchButton.width - searchLine.spacing
                       - (kioskChoice.visible ? kioskChoice.width + searchLine.spacing : 0)
                height: 68
                radius: 14
                color: Theme.white
                border.width: screenState.orderNumber.length > 0 ? 2 : 1
                border.color: screenState.orderNumber.length > 0 ? screen.accentColor : Theme.grey300
                PathIcon {
                    id: searchIcon
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    size: 26
                    path: UiIcons.search
                    color: Theme.grey500
                }
                Text {
                    objectName: "orderSearchText"
                    anchors { left: searchIcon.right; right: clearMark.left; leftMargin: 12; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    readonly property string typed: screenState.searchController.text
                    text: typed.length > 0 ? typed : "Search by Order Number"
                    elide: Text.ElideRight
                    color: typed.length > 0 ? Theme.grey900 : Theme.grey400
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: Theme.bodyLarge
                }
                TapHandler { onTapped: screenState.openKeyboard() }
                Item {
                    id: clearMark
                    objectName: "orderSearchClear"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    visible: screenState.searchController.text.length > 0
                    width: visible ? 56 : 0
                    height: parent.height
                    PathIcon {
                        anchors.centerIn: parent
                        size: 24
                        path: UiIcons.close
                        color: Theme.grey500
                    }
                    TapHandler { onTapped: screenState.clearSearch() }
                }
            }

            Rectangle {
                id: searchButton
                objectName: "orderSearchButton"
                width: 150
                height: 68
                radius: 14
                color: searchTap.pressed ? Qt.darker(screen.accentColor, 1.15) : screen.accentColor
                Text {
                    anchors.centerIn: parent
                    text: "Search"
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleSmall
                }
                TapHandler { id: searchTap; onTapped: screenState.applySearch() }
            }
        }
    }

    Item {
        id: listArea
        anchors { top: filters.bottom; topMargin: 20; left: parent.left; right: parent.right; bottom: keyboard.top }

        Spinner {
            objectName: "orderLogsSpinner"
            anchors.centerIn: parent
            visible: screenState.loading
            size: 64
            color: screen.accentColor
        }

        Column {
            objectName: "orderLogsEmpty"
            anchors.centerIn: parent
            visible: !screenState.loading && !screenState.loadFailed && screenState.rows.length === 0
            spacing: 16
            PathIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 72
                path: UiIcons.receipt
                color: Theme.grey400
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "No orders found"
                color: Theme.grey600
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Theme.titleMedium
            }
            Text {
                objectName: "clearFiltersLink"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screenState.hasFilters
                text: "Clear filters"
                color: screen.accentColor
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.underline: true
                font.pixelSize: Theme.bodyLarge
                TapHandler { onTapped: screenState.clearFilters() }
            }
        }

        Column {
            objectName: "orderLogsError"
            anchors.centerIn: parent
            visible: !screenState.loading && screenState.loadFailed
            spacing: 16
            PathIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 72
                path: UiIcons.alertCircle
                color: Theme.red500
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Could not load the orders."
                color: Theme.grey800
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Theme.titleMedium
            }
            Rectangle {
                objectName: "orderLogsRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 180
                height: 60
                radius: 14
                color: retryTap.pressed ? Qt.darker(screen.accentColor, 1.15) : screen.accentColor
                Text {
                    anchors.centerIn: parent
                    text: "Retry"
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleSmall
                }
                TapHandler { id: retryTap; onTapped: screenState.retry() }
            }
        }

        ListView {
            id: list
            objectName: "orderLogsList"
            anchors.fill: parent
            anchors.leftMargin: 32
            anchors.rightMargin: 32
            visible: !screenState.loading && screenState.rows.length > 0
            clip: true
            spacing: 16
            model: screenState.rows
            delegate: OrderLogRow {
                width: list.width
                accentColor: screen.accentColor
                onView: screenState.viewOrder(index)
                onPrint: screenState.printOrder(index)
            }
            footer: Item {
                width: list.width
                height: screenState.loadingMore || screenState.loadMoreFailed ? 96 : 24
                Spinner {
                    anchors.centerIn: parent
                    visible: screenState.loadingMore
                    size: 48
                    color: screen.accentColor
                }
                Row {
                    anchors.centerIn: parent
                    visible: screenState.loadMoreFailed
                    spacing: 16
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Could not load more orders."
                        color: Theme.grey700
                        font.family: Theme.fontFamily
                        font.weight: Font.Medium
                        font.pixelSize: Theme.bodyLarge
                    }
                    Text {
                        objectName: "orderLogsRetryMore"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Retry"
                        color: screen.accentColor
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: Theme.bodyLarge
                        TapHandler { onTapped: screenState.retryMore() }
                    }
                }
            }

            // Near the end, and while the rows do not fill the view, the next page follows.
            function checkEnd() {
                if (visible)
                    screenState.onScroll(contentY - originY, Math.max(0, contentHeight - height))
            }
            onContentYChanged: checkEnd()
            onContentHeightChanged: checkEnd()
            onHeightChanged: checkEnd()
            onVisibleChanged: checkEnd()
        }
    }

    VirtualKeyboard {
        id: keyboard
        objectName: "orderSearchKeyboard"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: screenState.showKeyboard
        height: visible ? implicitHeight : 0
        isNumeric: true
        controller: screenState.searchController
        onReturnPressed: screenState.applySearch()
    }
}
