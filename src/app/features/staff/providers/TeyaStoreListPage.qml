import QtQuick
import Kiosk
import "provider_icons.js" as Icons

// The Teya stores the token may see; a tap on a store opens its terminals.
Rectangle {
    id: page
    objectName: "teyaStoreListPage"
    property int routeId: -1
    property string accessToken
    property color accentColor: Theme.brand
    property var currentTerminal: null
    property var connectAction
    property int setupRouteId: -1
    // For the tests that drive the page through its state.
    readonly property alias pageState: pageState
    color: Theme.grey100

    TeyaStoreListPageState {
        id: pageState
        objectName: "teyaStoreListState"
        routeId: page.routeId
        accessToken: page.accessToken
        accentColor: page.accentColor
        currentTerminal: page.currentTerminal
        connectAction: page.connectAction
        setupRouteId: page.setupRouteId
        Component.onCompleted: load()
    }

    ProviderPageHeader {
        id: header
        accent: page.accentColor
        screenHeight: page.height
        title: "Teya — Select a Store"
        onBack: pageState.back()
    }

    ProviderListBody {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        listState: pageState
        accent: page.accentColor
        loadingText: "Loading stores..."
        failedTitle: "Could not load stores"
        emptyIcon: Icons.store
        emptyTitle: "No stores found"
        emptyText: "No stores are associated with this account."
        cardDelegate: ProviderCard {
            id: card
            required property var modelData
            required property int index
            objectName: "teyaStore:" + index
            width: ListView.view ? ListView.view.width : 0
            brand: "teya"
            wide: page.width >= 600
            chevron: true
            onTapped: pageState.openStore(index)

            ProviderInfoRow {
                label: "Store:"
                value: card.modelData.name
                iconPath: Icons.store
                badgeColor: Theme.blue50
                markColor: Theme.blue600
            }
            ProviderInfoRow {
                label: "Store ID:"
                value: card.modelData.storeId
                mark: "#"
                badgeColor: Theme.blue50
                markColor: Theme.blue600
            }
            ProviderInfoRow {
                label: "Address:"
                value: card.modelData.address
                iconPath: Icons.pin
                badgeColor: Theme.blue50
                markColor: Theme.blue600
            }
            ProviderInfoRow {
                visible: card.modelData.status.length > 0
                label: "Status:"
                value: card.modelData.status
                dot: true
                badgeColor: card.modelData.ready ? Theme.green100 : Theme.grey100
                markColor: card.modelData.ready ? Theme.green600 : Theme.grey500
                valueColor: markColor
            }
        }
    }
}
