import QtQuick
import Kiosk
import "../../ui/icons.js" as UiIcons

// One order in full: the summary card with its total, the items with their options and totals, and
// the transaction history when the record has one.
Rectangle {
    id: screen
    objectName: "orderDetailScreen"

    property int routeId: -1
    property var order
    property color accentColor: Theme.brand

    color: Theme.grey100

    OrderDetailScreenState {
        id: screenState
        order: screen.order
    }

    component Card: Rectangle {
        width: parent.width
        radius: 20
        color: Theme.white
        border.width: 1
        border.color: Theme.grey200
    }

    component Heading: Text {
        color: Theme.grey900
        font.family: Theme.fontFamily
        font.weight: Font.ExtraBold
        font.pixelSize: Theme.titleLarge
    }

    ControlPanelSharedHeader {
        id: header
        width: parent.width
        accentColor: screen.accentColor
        routeId: screen.routeId
        screenHeight: screen.height
    }

    Flickable {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: page.implicitHeight + 64
        clip: true

        Column {
            id: page
            x: 32
            y: 32
            width: parent.width - 64
            spacing: 24

            Text {
                text: "Order Details"
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: Theme.headlineMedium
            }

            Card {
                objectName: "orderSummaryCard"
                height: summary.implicitHeight
                clip: true
                Column {
                    id: summary
                    width: parent.width
                    Rectangle {
                        width: parent.width
                        height: 150
                        radius: 20
                        color: Qt.rgba(screen.accentColor.r, screen.accentColor.g, screen.accentColor.b, 0.08)
                        Text {
                            objectName: "orderDetailTotal"
                            anchors.centerIn: parent
                            text: screenState.totalText
                            color: screen.accentColor
                            font.family: Theme.fontFamily
                            font.weight: Font.ExtraBold
                            font.pixelSize: 56
                        }
                    }
                    Repeater {
                        model: screenState.detailLines
                        delegate: Column {
                            required property var modelData
                            required property int index
                            width: summary.width
                            Rectangle {
                                visible: index > 0
                                x: 24
                                width: parent.width - 48
                                height: 1
                                color: Theme.grey200
                            }
                            Item {
                                objectName: "detailLine:" + modelData.label
                                width: parent.width
                                height: Math.max(64, value.implicitHeight + 24)
                                Text {
                                    anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
                                    text: modelData.label
                                    color: Theme.grey500
                                    font.family: Theme.fontFamily
                                    font.weight: Font.Medium
                                    font.pixelSize: Theme.bodyLarge
                                }
                                Text {
                                    id: value
                                    anchors { right: parent.right; rightMargin: 24; verticalCenter: parent.verticalCenter }
                                    width: parent.width * 0.55
                                    horizontalAlignment: Text.AlignRight
                                    wrapMode: Text.Wrap
                                    text: modelData.value
                                    color: Theme.grey900
                                    font.family: Theme.fontFamily
                                    font.weight: Font.Bold
                                    font.pixelSize: Theme.bodyLarge
                                }
                            }
                        }
                    }
                }
            }

            Card {
                objectName: "orderItemsCard"
                height: itemsColumn.implicitHeight + 48
                Column {
                    id: itemsColumn
                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 14
                    Heading { text: "Order Items" }
                    Text {
                        objectName: "noItems"
                        visible: screenState.items.length === 0
                        text: "No items found"
                        color: Theme.grey500
                        font.family: Theme.fontFamily
                        font.weight: Font.Medium
                        font.pixelSize: Theme.bodyLarge
                    }
                    Repeater {
                        model: screenState.items
                        delegate: Column {
                            required property var modelData
                            width: itemsColumn.width
                            spacing: 12
                            Item {
                                width: parent.width
                                height: Math.max(itemText.implicitHeight, priceColumn.implicitHeight)
                                Column {
                                    id: itemText
                                    width: parent.width - priceColumn.width - 16
                                    spacing: 4
                                    Text {
                                        width: parent.width
                                        wrapMode: Text.Wrap
                                        text: modelData.name
                                        color: Theme.grey900
                                        font.family: Theme.fontFamily
                                        font.weight: Font.Bold
                                        font.pixelSize: Theme.titleSmall
                                    }
                                    Repeater {
                                        model: modelData.options
                                        delegate: Text {
                                            required property string modelData
                                            width: itemText.width
                                            wrapMode: Text.Wrap
                                            text: "  \u00b7 " + modelData
                                            color: Theme.grey600
                                            font.family: Theme.fontFamily
                                            font.weight: Font.Medium
                                            font.pixelSize: Theme.bodyMedium
                                        }
                                    }
                                }
                                Column {
                                    id: priceColumn
                                    anchors.right: parent.right
                                    Text {
                                        anchors.right: parent.right
                                        text: modelData.quantity
                                        color: Theme.grey600
                                        font.family: Theme.fontFamily
                                        font.weight: Font.DemiBold
                                        font.pixelSize: Theme.bodyLarge
                                    }
                                    Text {
                                        anchors.right: parent.right
                                        text: modelData.price
                                        color: Theme.grey900
                                        font.family: Theme.fontFamily
                                        font.weight: Font.Bold
                                        font.pixelSize: Theme.bodyLarge
                                    }
                                }
                            }
                            Rectangle {
                                width: parent.width
                                height: 1
                                color: Theme.grey200
                            }
                        }
                    }
                    Repeater {
                        model: screenState.summaryLines
                        delegate: Item {
                            required property var modelData
                            objectName: "summaryLine:" + modelData.label
                            width: itemsColumn.width
                            height: 40
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.label
                                color: modelData.bold ? Theme.grey900 : Theme.grey600
                                font.family: Theme.fontFamily
                                font.weight: modelData.bold ? Font.ExtraBold : Font.Medium
                                font.pixelSize: modelData.bold ? Theme.titleMedium : Theme.bodyLarge
                            }
                            Text {
                                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                text: modelData.value
                                color: modelData.saving ? Theme.green700 : Theme.grey900
                                font.family: Theme.fontFamily
                                font.weight: modelData.bold ? Font.ExtraBold : Font.DemiBold
                                font.pixelSize: modelData.bold ? Theme.titleMedium : Theme.bodyLarge
                            }
                        }
                    }
                }
            }

            Card {
                objectName: "transactionHistoryCard"
                visible: screenState.events.length > 0
                height: eventsColumn.implicitHeight + 48
                Column {
                    id: eventsColumn
                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 18
                    Heading { text: "Transaction History" }
                    Repeater {
                        model: screenState.events
                        delegate: Row {
                            required property var modelData
                            width: eventsColumn.width
                            spacing: 14
                            Rectangle {
                                y: 8
                                width: 12
                                height: 12
                                radius: 6
                                color: screen.accentColor
                            }
                            Column {
                                width: parent.width - 26
                                spacing: 4
                                Text {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    text: modelData.title
                                    color: Theme.grey900
                                    font.family: Theme.fontFamily
                                    font.weight: Font.Bold
                                    font.pixelSize: Theme.bodyLarge
                                }
                                Text {
                                    width: parent.width
                                    visible: modelData.details.length > 0
                                    wrapMode: Text.Wrap
                                    text: modelData.details
                                    color: Theme.grey700
                                    font.family: Theme.fontFamily
                                    font.weight: Font.Medium
                                    font.pixelSize: Theme.bodyMedium
                                }
                                Text {
                                    text: modelData.time
                                    color: Theme.grey500
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.bodySmall
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
