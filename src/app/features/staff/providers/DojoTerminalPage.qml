import QtQuick
import Kiosk
import "provider_icons.js" as Icons

// The Dojo terminals of the account; a tap on a terminal chooses it, and the page stays.
Rectangle {
    id: page
    objectName: "dojoTerminalPage"
    property int routeId: -1
    property string apiKey
    property string resellerId
    property string softwareHouseId
    property var currentTerminal: null
    property var selectAction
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
        selectAction: page.selectAction
        accentColor: page.accentColor
        Component.onCompleted: load()
    }

    ProviderPageHeader {
        id: header
        accent: page.accentColor
        screenHeight: page.height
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
            tappable: !pageState.selecting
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

    // The choice is stored: a green note floats over the bottom for a moment; it takes no touch.
    Rectangle {
        objectName: "dojoTerminalSelected"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        height: selectedText.implicitHeight + 32
        radius: 10
        color: Theme.green600
        opacity: pageState.confirmationShown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }

        PathIcon {
            id: selectedIcon
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            size: 24
            path: Icons.checkCircle
            color: Theme.white
        }
        Text {
            id: selectedText
            objectName: "dojoTerminalSelectedText"
            anchors { left: selectedIcon.right; leftMargin: 12; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: "Terminal selected successfully"
            color: Theme.white
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Theme.bodyLarge
        }
    }
}
