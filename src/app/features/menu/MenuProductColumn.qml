import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The product column: the category's title, then its product grid with pull-to-refresh (the grid
// takes a pull even when it is short or empty). In search mode the same grid shows the search's
// results, without paging or pull.
Item {
    id: column

    required property TakeawayMenuScreenState menu
    required property TakeawayMenuMetrics metrics
    property real screenWidth: width

    readonly property real refreshDistance: 90
    readonly property bool searching: menu.search.active
    readonly property bool loading: searching ? menu.search.isSearching : menu.isCategoryLoading

    Text {
        id: title
        objectName: "menuCategoryTitle"
        anchors { top: parent.top; left: parent.left; right: parent.right; topMargin: 14; leftMargin: 16; rightMargin: 16 }
        text: column.searching ? column.menu.search.title : column.menu.selectedCategoryName
        color: Theme.grey900
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.weight: Font.ExtraBold
        font.pixelSize: Math.max(18, Math.min(30, 0.026 * column.screenWidth))
    }

    GridView {
        id: grid
        objectName: "menuProductGrid"
        anchors { top: title.bottom; topMargin: 12; bottom: parent.bottom }
        x: column.metrics.gridMargin
        width: column.metrics.columns * cellWidth
        clip: true
        visible: !column.loading
        model: column.menu.products
        cellWidth: column.metrics.cardWidth + column.metrics.gridGap
        cellHeight: column.metrics.cardHeight + column.metrics.gridGap
        cacheBuffer: Math.max(0, cellHeight * 2)
        reuseItems: true
        pixelAligned: true
        boundsBehavior: Flickable.DragOverBounds
        bottomMargin: 16
        // The grid belongs to the category: no pull while a category loads.
        interactive: !column.loading

        property bool refreshArmed: false

        onContentYChanged: {
            if (!column.searching)
                column.menu.onScroll(contentY - originY, Math.max(0, contentHeight + bottomMargin - height))
        }
        onVerticalOvershootChanged: {
            if (dragging && !column.searching && verticalOvershoot < -column.refreshDistance)
                refreshArmed = true
        }
        onDraggingChanged: {
            if (!dragging && refreshArmed) {
                refreshArmed = false
                column.menu.refresh()
            }
        }

        delegate: Item {
            id: cell
            required property int index
            required property string kind
            required property string name
            required property string description
            required property string priceText
            required property string strikePriceText
            required property string imageUrl

            width: grid.cellWidth
            height: grid.cellHeight

            MenuProductCard {
                visible: cell.kind === "product"
                width: column.metrics.cardWidth
                height: column.metrics.cardHeight
                screenWidth: column.screenWidth
                accentColor: column.menu.accentColor
                name: cell.name
                description: cell.description
                priceText: cell.priceText
                strikePriceText: cell.strikePriceText
                imageUrl: cell.kind === "product" ? cell.imageUrl : ""
                onTapped: column.menu.tapProductAt(cell.index)
            }

            Loader {
                active: cell.kind === "spinner"
                anchors.centerIn: parent
                sourceComponent: spinnerCell
            }
        }

        // One for every cell rather than one made with each cell.
        Component {
            id: spinnerCell
            Spinner { color: column.menu.accentColor }
        }

        Connections {
            target: column.menu
            function onScrollToTop() { grid.positionViewAtBeginning() }
        }
    }

    Spinner {
        anchors { top: title.bottom; topMargin: 80; horizontalCenter: parent.horizontalCenter }
        visible: column.loading
        color: column.menu.accentColor
    }

    Column {
        objectName: "menuSearchEmpty"
        anchors { top: title.bottom; topMargin: 80; horizontalCenter: parent.horizontalCenter }
        spacing: 12
        visible: column.searching && !column.loading && column.menu.search.resultCount === 0

        PathIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 56
            strokeWidth: 2
            color: Theme.grey400
            path: Icons.searchOff
        }
        Text {
            text: "No items found"
            color: Theme.grey400
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: Theme.bodySmall
        }
    }

    Text {
        objectName: "menuNoItems"
        anchors { top: title.bottom; topMargin: 80; horizontalCenter: parent.horizontalCenter }
        visible: !column.searching && !column.menu.isCategoryLoading && !column.menu.isLoading && column.menu.productCount === 0
        text: "No items in this category"
        color: Theme.grey400
        font.family: Theme.fontFamily
        font.weight: Font.Medium
        font.pixelSize: Theme.bodySmall
    }

    // The pull-to-refresh indicator: follows the pull, then turns while the menu reloads.
    Rectangle {
        objectName: "menuRefreshIndicator"
        anchors.horizontalCenter: parent.horizontalCenter
        y: grid.y + (column.menu.isRefreshing ? 24 : Math.min(-grid.verticalOvershoot, column.refreshDistance) - 40)
        width: 44
        height: 44
        radius: 22
        color: Theme.white
        border.color: Theme.grey200
        visible: column.menu.isRefreshing || grid.verticalOvershoot < -8

        Spinner {
            anchors.centerIn: parent
            size: 26
            color: column.menu.accentColor
        }
    }
}
