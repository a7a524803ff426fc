import QtQuick
import Kiosk

// The staff control panel: the staff header, the kiosk's title block, the action cards, the
// payment integrations and the place of the deactivate button. Offline it shows the title block
// and the two offline cards only.
Rectangle {
    id: screen
    objectName: "controlPanelScreen"
    property int routeId
    property bool setupMode: false
    property var homeConfig: ({})

    readonly property real sideMargin: 24
    readonly property real smallText: Math.max(13, Math.min(18, 0.022 * width))

    color: Theme.grey100

    ControlPanelScreenState {
        id: screenState
        routeId: screen.routeId
        setupMode: screen.setupMode
        homeConfig: screen.homeConfig
        screenWidth: screen.width
    }

    Flickable {
        id: scroller
        objectName: "controlPanelScroller"
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: screen.sideMargin
            width: screen.width - 2 * screen.sideMargin
            topPadding: 28
            spacing: 24

            Column {
                width: parent.width
                spacing: 6
                Text {
                    objectName: "controlPanelTitle"
                    width: parent.width
                    text: screenState.kioskLabel
                    elide: Text.ElideRight
                    color: Theme.grey900
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Math.max(22, Math.min(32, 0.038 * screen.width))
                }
                Repeater {
                    model: [screenState.versionText, screenState.vendorText, screenState.branchText]
                    Text {
                        required property string modelData
                        visible: modelData.length > 0
                        width: column.width
                        text: modelData
                        elide: Text.ElideRight
                        color: Theme.grey600
                        font.family: Theme.fontFamily
                        font.weight: Font.Medium
                        font.pixelSize: screen.smallText
                    }
                }
            }

            Column {
                id: grid
                objectName: "controlPanelGrid"
                readonly property int columns: screenState.columns
                readonly property var cards: screenState.cards
                readonly property real cellWidth: (width - (columns - 1) * 12) / columns
                visible: cards.length > 0
                width: parent.width
                spacing: 12

                Repeater {
                    model: Math.ceil(grid.cards.length / grid.columns)
                    Row {
                        id: cardRow
                        required property int index
                        readonly property real rowHeight: {
                            let tallest = 0
                            for (let i = 0; i < children.length; ++i)
                                tallest = Math.max(tallest, children[i].contentHeight || 0)
                            return tallest
                        }
                        spacing: 12

                        Repeater {
                            model: grid.columns
                            ControlPanelCard {
                                required property int index
                                readonly property var card: grid.cards[cardRow.index * grid.columns + index]
                                // The last row is completed with empty cells.
                                opacity: card ? 1 : 0
                                enabled: card !== undefined
                                width: grid.cellWidth
                                height: cardRow.rowHeight
                                cardId: card ? card.id : ""
                                label: card ? card.label : ""
                                accentColor: screenState.brandColor
                                screenWidth: screen.width
                                hasSwitch: cardId === "printer"
                                switchOn: screenState.printerEnabled
                                onTapped: screenState.tapCard(cardId)
                                onSwitchTapped: screenState.togglePrinter()
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "updateSection"
                visible: screenState.updateNoticeShown
                width: parent.width
                spacing: 10

                Text {
                    text: "Updates"
                    color: Theme.grey500
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.letterSpacing: 1.2
                    font.pixelSize: screen.smallText
                }
                UpdateNotice {
                    width: parent.width
                    message: screenState.appUpdate.lastUpdateNotInstalled
                    screenWidth: screen.width
                }
            }

            Column {
                objectName: "integrationsSection"
                visible: screenState.integrationsShown
                width: parent.width
                spacing: 10

                Text {
                    text: "Integrations"
                    color: Theme.grey500
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.letterSpacing: 1.2
                    font.pixelSize: screen.smallText
                }
                TestModeBanner {
                    visible: screenState.testMode
                    width: parent.width
                }
                Repeater {
                    model: screenState.providerRows
                    PaymentProviderRow {
                        required property var modelData
                        width: column.width
                        model: modelData
                        accentColor: screenState.brandColor
                        screenWidth: screen.width
                        onTapped: screenState.tapProvider(modelData.provider)
                        onRefreshTapped: screenState.refreshWorldpayToken()
                        onDisconnectTapped: screenState.disconnectWorldpay()
                    }
                }
            }

            DeactivateButton {
                width: column.width
                visible: screenState.deactivateShown
                screenHeight: screen.height
            }

            Item { width: 1; height: 48 }
        }
    }

    ControlPanelSharedHeader {
        id: header
        accentColor: screenState.brandColor
        backLabel: "BACK"
        backAction: function() { screenState.back() }
        screenHeight: screen.height
    }

    Connections {
        target: screenState.appUpdate
        function onSnack(message, success) { updateSnack.show(message, success) }
    }

    StaffSnack { id: updateSnack }

    SnackBar {
        objectName: "controlPanelSnack"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 24 }
        text: screenState.snackText
        shown: screenState.snackText.length > 0
        barColor: Theme.red600
        iconPath: "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M12 7.5v5.5 M12 16.5v.5"
    }
}
