import QtQuick
import Kiosk
import "provider_icons.js" as Icons

// The Dojo terminals of the account; a tap on a terminal chooses it.
Rectangle {
    id: page
    objectName: "dojoTerminalPage"
    property int routeId: -1
    property string apiKey
    property string resellerId
    property string softwareHouseId
    property var currentTerminal: null
    property color accentColor: Theme.brand
    // For the tests that drive the page through its state.
    readonly property alias pageState: pageState
    color: Theme.grey100

    DojoTerminalPageState {
        id: pageState
        objectName: "dojoTerminalState"
        routeId: page.routeId
        apiKey: page.apiKey
        resellerId: page.resellerId
        softwareHouseId: page.softwareHouseId
        currentTerminal: page.currentTerminal
        accentColor: page.accentColor
        Component.onCompleted: load()
    }

    ProviderPageHeader {
        id: header
        accent: page.accentColor
        title: "Dojo"
        titleMin: 26
        titleMax: 42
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
        emptyText: "No terminals are associated with this account."
        banner: pageState.activeBanner
        cardDelegate: ProviderCard {
            id: card
            required property var modelData
            required property int index
            objectName: "dojoTerminal:" + index
            width: ListView.view ? ListView.view.width : 0
            brand: "dojo"
            wide: page.width >= 600
            selected: modelData.selected
            onTapped: pageState.chooseTerminal(index)

            ProviderInfoRow {
                label: "Terminal ID:"
                value: card.modelData.terminalId
                iconPath: Icons.terminal
                badgeColor: Theme.orange50
                markColor: Theme.orange600
            }
            ProviderInfoRow {
                label: "TID:"
                value: card.modelData.tid
                mark: "#"
                badgeColor: Theme.orange50
                markColor: Theme.orange600
            }
            ProviderInfoRow {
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
                badgeColor: Theme.orange50
                markColor: Theme.orange600
            }
        }
    }
}
