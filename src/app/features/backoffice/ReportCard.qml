import QtQuick
import Kiosk
import "backoffice_icons.js" as Icons

// One day's totals: the date and shop, the order count, cash, card and total, and "Print".
Rectangle {
    id: card
    property var row: ({})
    property color accentColor: Theme.brand
    property bool wide: width >= 600
    signal printTapped()

    height: content.height + 40
    radius: 16
    color: Theme.white
    border.width: 1
    border.color: Theme.grey200

    component AmountColumn: Column {
        id: amountColumn
        property string amount
        property string label
        property color tint
        spacing: 4
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: amountColumn.amount
            color: amountColumn.tint
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Theme.headlineSmall
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: amountColumn.label
            color: Theme.grey500
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: Theme.bodyMedium
            elide: Text.ElideRight
        }
    }

    Row {
        id: badgeRow
        visible: card.wide
        x: 20
        y: 20
        height: content.height
        spacing: 16
        Rectangle {
            width: 56
            height: 56
            radius: 28
            color: Qt.rgba(card.accentColor.r, card.accentColor.g, card.accentColor.b, 0.1)
            PathIcon {
                anchors.centerIn: parent
                size: 28
                path: "M5 20V11 M12 20V4 M19 20v-6"
                color: card.accentColor
                strokeWidth: 2.6
            }
        }
        Rectangle { width: 1; height: parent.height; color: Theme.grey200 }
    }

    Column {
        id: content
        x: card.wide ? badgeRow.width + 36 : 20
        y: 20
        width: card.width - x - 20
        spacing: 14

        Item {
            width: parent.width
            height: Math.max(titles.height, pill.height)
            Column {
                id: titles
                anchors { left: parent.left; right: pill.left; rightMargin: 12 }
                spacing: 4
                Text {
                    objectName: "reportDate"
                    width: parent.width
                    text: card.row.dateText
                    color: Theme.grey900
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.headlineSmall
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    visible: text.length > 0
                    text: card.row.shopText
                    color: Theme.grey500
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMedium
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                id: pill
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: pillText.implicitWidth + 28
                height: 40
                radius: 20
                color: card.accentColor
                Text {
                    id: pillText
                    anchors.centerIn: parent
                    text: card.row.ordersText
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.bodyMedium
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.grey200 }

        Row {
            width: parent.width
            AmountColumn { width: (parent.width - 2) / 3; amount: card.row.cashText; label: "Cash"; tint: Theme.orange600 }
            Rectangle { width: 1; height: 56; color: Theme.grey200 }
            AmountColumn { width: (parent.width - 2) / 3; amount: card.row.cardText; label: "Card"; tint: Theme.blue600 }
            Rectangle { width: 1; height: 56; color: Theme.grey200 }
            AmountColumn { width: (parent.width - 2) / 3; amount: card.row.totalText; label: "Total"; tint: Theme.green600 }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.grey200 }

        Item {
            width: parent.width
            height: 56
            Rectangle {
                objectName: "reportPrint"
                anchors.right: parent.right
                width: printRow.width + 36
                height: 52
                radius: 12
                color: Theme.white
                border.width: 1.5
                border.color: card.accentColor
                Row {
                    id: printRow
                    anchors.centerIn: parent
                    spacing: 10
                    PathIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 24
                        path: Icons.printer
                        color: card.accentColor
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Print"
                        color: card.accentColor
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: Theme.bodyLarge
                    }
                }
                TapHandler { onTapped: card.printTapped() }
            }
        }
    }
}
