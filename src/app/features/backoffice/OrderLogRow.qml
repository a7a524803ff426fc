import QtQuick
import Kiosk
import "../../ui/icons.js" as UiIcons
import "backoffice_icons.js" as Icons

// One record of the orders list: its labelled values, "View" and "Print".
Rectangle {
    id: row

    required property var modelData
    required property int index
    property color accentColor: Theme.brand
    signal view()
    signal print()

    readonly property bool wide: width >= 600
    readonly property var fields: [
        { label: "Order No:", value: row.modelData.orderNumber, color: Theme.grey900 },
        { label: "Order Type:", value: row.modelData.orderType, color: Theme.grey900 },
        { label: "Total:", value: row.modelData.total, color: Theme.grey900 },
        { label: "Customer:", value: row.modelData.customer, color: Theme.grey900 },
        { label: "Date:", value: row.modelData.date, color: Theme.grey900 },
        { label: "Payment Method:", value: row.modelData.paymentMethod, color: Theme.grey900 },
        { label: "Payment Status:", value: row.modelData.paymentStatus, color: row.modelData.paid ? Theme.green700 : Theme.red600 },
        { label: "Order Status:", value: row.modelData.orderStatus, color: Theme.grey900 }
    ]

    objectName: "orderRow:" + index
    height: content.implicitHeight + 40
    radius: 18
    color: Theme.white
    border.width: 1
    border.color: Theme.grey200

    Row {
        id: content
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 20

        Row {
            visible: row.wide
            spacing: 20
            height: parent.height
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 72
                height: 72
                radius: 36
                color: Qt.rgba(row.accentColor.r, row.accentColor.g, row.accentColor.b, 0.1)
                PathIcon {
                    anchors.centerIn: parent
                    size: 36
                    path: UiIcons.receipt
                    color: row.accentColor
                }
            }
            Rectangle {
                width: 1
                height: parent.height
                color: Theme.grey200
            }
        }

        Grid {
            id: grid
            width: content.width - buttons.width - (row.wide ? 113 + 2 * content.spacing : content.spacing)
            columns: 2
            columnSpacing: 24
            rowSpacing: 12
            Repeater {
                model: row.fields
                delegate: Row {
                    required property var modelData
                    width: (grid.width - grid.columnSpacing) / 2
                    spacing: 8
                    Rectangle {
                        visible: row.wide
                        anchors.top: parent.top
                        anchors.topMargin: 4
                        width: 14
                        height: 14
                        radius: 7
                        color: Theme.grey300
                    }
                    Column {
                        width: parent.width - (row.wide ? 22 : 0)
                        Text {
                            width: parent.width
                            text: modelData.label
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.grey500
                            font.family: Theme.fontFamily
                            font.weight: Font.Medium
                            font.pixelSize: Theme.bodySmall
                        }
                        Text {
                            width: parent.width
                            text: modelData.value
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            maximumLineCount: 2
                            color: modelData.color
                            font.family: Theme.fontFamily
                            font.weight: Font.DemiBold
                            font.pixelSize: Theme.bodyLarge
                        }
                    }
                }
            }
        }

        Column {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Repeater {
                model: ["View", "Print"]
                delegate: Rectangle {
                    required property string modelData
                    readonly property bool isView: modelData === "View"
                    objectName: (isView ? "viewOrder:" : "printOrder:") + row.index
                    width: 150
                    height: 60
                    radius: 14
                    color: buttonTap.pressed ? Qt.darker(fill, 1.15) : fill
                    readonly property color fill: isView ? row.accentColor : Theme.green600
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        PathIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            size: 24
                            path: parent.parent.isView ? Icons.eye : Icons.printer
                            color: Theme.white
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.parent.modelData
                            color: Theme.white
                            font.family: Theme.fontFamily
                            font.weight: Font.Bold
                            font.pixelSize: Theme.titleSmall
                        }
                    }
                    TapHandler {
                        id: buttonTap
                        onTapped: parent.isView ? row.view() : row.print()
                    }
                }
            }
        }
    }
}
