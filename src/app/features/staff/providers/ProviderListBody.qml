import QtQuick
import Kiosk
import "provider_icons.js" as Icons

// The body of a provider list page by its state: loading, failed with "Retry", empty with
// "Refresh", or the banner of the terminal set up now, the count line and the cards.
Item {
    id: body
    property var listState
    property color accent: Theme.brand
    property string loadingText
    property string failedTitle
    property string emptyIcon
    property string emptyTitle
    property string emptyText
    property string banner
    property Component cardDelegate

    readonly property bool showingList: !listState.loading && !listState.failed && listState.rows.length > 0
    readonly property real margin: width < 400 ? 16 : (width < 600 ? 20 : 32)

    Column {
        objectName: "providerLoading"
        visible: body.listState.loading
        anchors.centerIn: parent
        spacing: 20
        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            color: body.accent
            size: 56
            strokeWidth: 2
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: body.loadingText
            color: Theme.grey600
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: Theme.bodyLarge
        }
    }

    Column {
        objectName: "providerFailed"
        visible: !body.listState.loading && body.listState.failed
        anchors.centerIn: parent
        width: Math.min(parent.width - body.margin * 2, 640)
        spacing: 16
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 88
            height: 88
            radius: 44
            color: Theme.red50
            PathIcon {
                anchors.centerIn: parent
                size: 48
                path: Icons.errorCircle
                color: Theme.red600
                strokeWidth: 2
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: body.failedTitle
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Theme.headlineSmall
        }
        Text {
            objectName: "providerErrorText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 8
            elide: Text.ElideRight
            text: body.listState.errorText
            color: Theme.grey600
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyLarge
        }
        Item { width: 1; height: 8 }
        Rectangle {
            objectName: "providerRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 52
            radius: 12
            color: body.accent
            Row {
                anchors.centerIn: parent
                spacing: 8
                PathIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 22
                    path: Icons.refresh
                    color: Theme.white
                    strokeWidth: 2.4
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Retry"
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.bodyLarge
                }
            }
            TapHandler { onTapped: body.listState.load() }
        }
    }

    Column {
        objectName: "providerEmpty"
        visible: !body.listState.loading && !body.listState.failed && body.listState.rows.length === 0
        anchors.centerIn: parent
        width: Math.min(parent.width - body.margin * 2, 640)
        spacing: 14
        PathIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 72
            path: body.emptyIcon
            color: Theme.grey400
            strokeWidth: 1.6
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: body.emptyTitle
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Theme.headlineSmall
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: body.emptyText
            color: Theme.grey600
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyLarge
        }
        Item {
            objectName: "providerRefresh"
            anchors.horizontalCenter: parent.horizontalCenter
            width: refreshRow.width + 32
            height: 52
            Row {
                id: refreshRow
                anchors.centerIn: parent
                spacing: 8
                PathIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 22
                    path: Icons.refresh
                    color: body.accent
                    strokeWidth: 2.4
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Refresh"
                    color: body.accent
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.bodyLarge
                }
            }
            TapHandler { onTapped: body.listState.load() }
        }
    }

    ListView {
        id: list
        objectName: "providerList"
        visible: body.showingList
        anchors.fill: parent
        anchors.leftMargin: body.margin
        anchors.rightMargin: body.margin
        topMargin: body.margin
        bottomMargin: body.margin
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: body.showingList ? body.listState.rows : []
        delegate: body.cardDelegate

        header: Column {
            width: list.width
            spacing: 16
            bottomPadding: 16

            Rectangle {
                objectName: "providerBanner"
                visible: body.banner.length > 0
                width: parent.width
                height: bannerText.implicitHeight + 28
                radius: 12
                color: Theme.green50
                border.color: Theme.green200
                PathIcon {
                    id: bannerIcon
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    size: 24
                    path: Icons.checkCircle
                    color: Theme.green700
                }
                Text {
                    id: bannerText
                    anchors { left: bannerIcon.right; leftMargin: 12; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    text: body.banner
                    wrapMode: Text.Wrap
                    color: Theme.green800
                    font.family: Theme.fontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: Theme.bodyLarge
                }
            }

            Text {
                objectName: "providerCountLine"
                width: parent.width
                text: body.listState.countLine
                color: Theme.grey600
                font.family: Theme.fontFamily
                font.weight: Font.Medium
                font.pixelSize: Theme.bodyMedium
            }
        }
    }
}
