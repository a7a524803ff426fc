import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// The reports screen: the filters and the selection's totals on top, the days' cards below.
Rectangle {
    id: screen
    objectName: "reportsScreen"
    property int routeId: -1
    property color accentColor: Theme.brand
    readonly property real titleSize: Math.max(24, Math.min(36, width * 0.04))
    color: Theme.grey100

    ReportsScreenState {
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

    Rectangle {
        id: titleBar
        anchors { top: header.bottom; left: parent.left; right: parent.right }
        height: titleColumn.height + 40
        color: Theme.white
        z: 2

        Column {
            id: titleColumn
            x: 24
            y: 20
            width: parent.width - 48
            spacing: 16

            Text {
                text: "Reports"
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: screen.titleSize
            }

            Row {
                id: chipRow
                width: parent.width
                spacing: 12
                readonly property real chipWidth: (width - (clear.visible ? clear.width + spacing : 0) - spacing) / 2

                DateFilterChip {
                    objectName: "reportsFromChip"
                    width: chipRow.chipWidth
                    label: "From Date"
                    dateText: screenState.fromText
                    accentColor: screen.accentColor
                    onTapped: screenState.pickDate(true)
                }
                DateFilterChip {
                    objectName: "reportsToChip"
                    width: chipRow.chipWidth
                    label: "To Date"
                    dateText: screenState.toText
                    enabled: screenState.canPickTo
                    accentColor: screen.accentColor
                    onTapped: screenState.pickDate(false)
                }
                Rectangle {
                    id: clear
                    objectName: "reportsClear"
                    visible: screenState.filtersSet
                    width: clearText.implicitWidth + 32
                    height: 64
                    radius: 12
                    color: Theme.white
                    border.width: 1.5
                    border.color: Theme.red600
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

            ChoiceDropDown {
                objectName: "reportsKioskSelector"
                visible: screenState.kioskChoices.length > 1
                width: parent.width
                entries: screenState.kioskChoices.map(function(choice) { return { value: choice.id, label: choice.name } })
                currentLabel: screenState.kioskLabel
                currentColor: screenState.kioskChosen ? screen.accentColor : Theme.grey800
                outlineColor: screenState.kioskChosen ? screen.accentColor : Theme.grey300
                fillColor: screenState.kioskChosen
                           ? Qt.rgba(screen.accentColor.r, screen.accentColor.g, screen.accentColor.b, 0.07) : Theme.white
                onChosen: function(value) { screenState.chooseKiosk(value) }
            }
        }
    }

    Row {
        id: summary
        objectName: "reportsSummary"
        anchors { top: titleBar.bottom; topMargin: 16; left: parent.left; leftMargin: 24; right: parent.right; rightMargin: 24 }
        visible: screenState.hasSummary && !screenState.loading
        height: visible ? 112 : 0
        spacing: 12

        Repeater {
            model: [
                { label: "Cash", amount: screenState.cashText, tint: Theme.orange600, fill: Theme.orange50 },
                { label: "Card", amount: screenState.cardText, tint: Theme.blue600, fill: Theme.blue50 },
                { label: "Total", amount: screenState.totalText, tint: Theme.green600, fill: Theme.green50 }
            ]
            delegate: Rectangle {
                required property var modelData
                width: (summary.width - 24) / 3
                height: summary.height
                radius: 14
                color: modelData.fill
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 24
                    spacing: 4
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.amount
                        color: modelData.tint
                        font.family: Theme.fontFamily
                        font.weight: Font.ExtraBold
                        font.pixelSize: Theme.headlineLarge
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 12
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.label
                        color: Theme.grey600
                        font.family: Theme.fontFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: Theme.bodyMedium
                    }
                }
            }
        }
    }

    Item {
        id: body
        anchors { top: summary.bottom; topMargin: 16; left: parent.left; right: parent.right; bottom: parent.bottom }

        Spinner {
            objectName: "reportsLoading"
            anchors.centerIn: parent
            visible: screenState.loading
            color: screen.accentColor
            size: 56
        }

        Column {
            objectName: "reportsFailed"
            anchors.centerIn: parent
            visible: !screenState.loading && screenState.loadFailed
            spacing: 16
            PathIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 72
                path: Icons.alertCircle
                color: Theme.red600
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "The reports could not be loaded."
                color: Theme.grey700
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Theme.titleSmall
            }
            Rectangle {
                objectName: "reportsRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                width: retryText.implicitWidth + 48
                height: 56
                radius: 12
                color: screen.accentColor
                Text {
                    id: retryText
                    anchors.centerIn: parent
                    text: "Retry"
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.bodyLarge
                }
                TapHandler { onTapped: screenState.retry() }
            }
        }

        Column {
            objectName: "reportsEmpty"
            anchors.centerIn: parent
            visible: !screenState.loading && !screenState.loadFailed && !screenState.hasRecords
            spacing: 16
            PathIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 72
                path: "M5 20V11 M12 20V4 M19 20v-6"
                color: Theme.grey400
                strokeWidth: 2.4
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "No report data found"
                color: Theme.grey600
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Theme.titleSmall
            }
            Text {
                objectName: "reportsClearFilters"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screenState.filtersSet
                text: "Clear filters"
                color: screen.accentColor
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Theme.bodyLarge
                font.underline: true
                TapHandler { onTapped: screenState.clearFilters() }
            }
        }

        ListView {
            id: list
            objectName: "reportsList"
            anchors { fill: parent; leftMargin: 24; rightMargin: 24 }
            visible: !screenState.loading && screenState.hasRecords
            clip: true
            spacing: 14
            bottomMargin: 24
            model: screenState.records
            delegate: ReportCard {
                width: list.width
                accentColor: screen.accentColor
                row: model.row
                onPrintTapped: screenState.print(index)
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
}
