import QtQuick
import Kiosk
import "provider_icons.js" as Icons

// The terminals of one Teya store; a tap on a terminal finishes the Teya set-up.
Rectangle {
    id: page
    objectName: "teyaTerminalListPage"
    property int routeId: -1
    property string accessToken
    property var store: ({})
    property color accentColor: Theme.brand
    property var currentTerminal: null
    property var connectAction
    property int storeListRouteId: -1
    property int setupRouteId: -1
    // For the tests that drive the page through its state.
    readonly property alias pageState: pageState
    color: Theme.grey100

    TeyaTerminalListPageState {
        id: pageState
        objectName: "teyaTerminalListState"
        routeId: page.routeId
        accessToken: page.accessToken
        store: page.store
        accentColor: page.accentColor
        currentTerminal: page.currentTerminal
        connectAction: page.connectAction
        storeListRouteId: page.storeListRouteId
        setupRouteId: page.setupRouteId
        Component.onCompleted: load()
    }

    ProviderPageHeader {
        id: header
        accent: page.accentColor
        screenHeight: page.height
        title: "Teya — Select a Terminal"
        subtitle: pageState.storeName
        onBack: pageState.back()
    }

    ProviderListBody {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        listState: pageState
        accent: page.accentColor
        loadingText: "Loading terminals..."
        failedTitle: "Could not load terminals"
        emptyIcon: Icons.terminal
        emptyTitle: "No terminals found"
        emptyText: "No terminals are associated with this store."
        banner: pageState.activeBanner
        cardDelegate: ProviderCard {
            id: card
            required property var modelData
            required property int index
            objectName: "teyaTerminal:" + index
            width: ListView.view ? ListView.view.width : 0
            brand: "teya"
            wide: page.width >= 600
            selected: modelData.selected
            tappable: !pageState.connecting
            onTapped: pageState.chooseTerminal(index)

            ProviderInfoRow {
                label: "Name:"
                value: card.modelData.name
                iconPath: Icons.terminal
                badgeColor: Theme.blue50
                markColor: Theme.blue600
            }
            ProviderInfoRow {
                label: "Terminal ID:"
                value: card.modelData.terminalId
                mark: "#"
                badgeColor: Theme.blue50
                markColor: Theme.blue600
            }
            ProviderInfoRow {
                label: "Serial No:"
                value: card.modelData.serial
                iconPath: Icons.tag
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
            ProviderInfoRow {
                visible: card.modelData.lastUpdated.length > 0
                label: "Last Updated:"
                value: card.modelData.lastUpdated
                iconPath: Icons.clock
                badgeColor: Theme.blue50
                markColor: Theme.blue600
            }
        }
    }

    // The chosen terminal is being stored: the cards wait under a veil until the set-up closes.
    Rectangle {
        objectName: "teyaTerminalConnecting"
        visible: pageState.connecting
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        color: Qt.rgba(1, 1, 1, 0.75)

        Column {
            anchors.centerIn: parent
            spacing: 20
            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                color: page.accentColor
                size: 56
                strokeWidth: 2
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Connecting terminal..."
                color: Theme.grey800
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Theme.bodyLarge
            }
        }
    }
}
