import QtQuick
import Kiosk

// The suggestions that follow an add: the "added to cart" banner, "Recommended for you" with a grid
// of cards, and "Skip". A card goes to the state, which hands the product back to the menu.
BottomSheet {
    id: root
    objectName: "suggestionsSheet"

    required property SuggestionsSheetState sheetState
    readonly property real margin: Math.max(16, Math.min(width * 0.04, 40))
    property bool bannerTriggered: false

    panelHeight: height * 0.88

    // The banner starts once the sheet's first frame is on screen.
    Connections {
        target: root.Window.window
        enabled: !root.bannerTriggered
        function onFrameSwapped() {
            root.bannerTriggered = true
            root.sheetState.triggerBanner()
        }
    }

    Item {
        id: bannerBox
        width: parent.width
        height: root.sheetState.showBanner ? banner.height : 0
        visible: root.sheetState.showBanner
        clip: true

        Rectangle {
            id: banner
            objectName: "suggestionsBanner"
            width: parent.width
            height: bannerText.height + 32
            y: root.sheetState.bannerIn ? 0 : -height
            color: Theme.green700

            Behavior on y {
                NumberAnimation { duration: 400; easing.type: Easing.OutCubic }
            }

            onYChanged: {
                if (!root.sheetState.bannerIn && y <= -height)
                    root.sheetState.bannerSlidOut()
            }

            PathIcon {
                id: check
                x: root.margin
                anchors.verticalCenter: parent.verticalCenter
                size: 28
                color: Theme.white
                path: "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M8 12.5l2.7 2.7L16 9.8"
            }

            Text {
                id: bannerText
                objectName: "suggestionsBannerText"
                anchors.left: check.right
                anchors.leftMargin: 14
                anchors.right: parent.right
                anchors.rightMargin: root.margin
                anchors.verticalCenter: parent.verticalCenter
                text: root.sheetState.bannerText
                wrapMode: Text.WordWrap
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Math.max(16, Math.min(root.width * 0.022, 22))
                color: Theme.white
            }
        }
    }

    Text {
        id: title
        anchors { top: bannerBox.bottom; left: parent.left; right: parent.right; topMargin: 16 }
        anchors.leftMargin: root.margin
        anchors.rightMargin: root.margin
        text: "Recommended for you"
        font.family: Theme.fontFamily
        font.weight: Font.ExtraBold
        font.pixelSize: Math.max(22, Math.min(root.width * 0.034, 34))
        color: Theme.grey900
    }

    GridView {
        id: grid
        objectName: "suggestionsGrid"
        anchors { top: title.bottom; bottom: bottomBar.top; left: parent.left; right: parent.right; topMargin: 16 }
        anchors.leftMargin: root.margin - 6
        anchors.rightMargin: root.margin - 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        cellWidth: width / 3
        cellHeight: (cellWidth - 12) / 0.72 + 12
        model: root.sheetState.cards

        delegate: Item {
            required property int index
            required property var modelData

            width: grid.cellWidth
            height: grid.cellHeight

            SuggestionCard {
                objectName: "suggestion:" + parent.modelData.name
                anchors.fill: parent
                anchors.margins: 6
                name: parent.modelData.name
                description: parent.modelData.description
                imageUrl: parent.modelData.imageUrl
                priceText: parent.modelData.priceText
                strikePriceText: parent.modelData.strikePriceText
                brandColor: root.sheetState.brandColor
                onTapped: root.sheetState.select(parent.index)
            }
        }
    }

    Rectangle {
        id: bottomBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: skip.height + 2 * root.margin
        color: Theme.white

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.grey200
        }

        Rectangle {
            id: skip
            objectName: "suggestionsSkip"
            x: root.margin
            y: root.margin
            width: parent.width - 2 * root.margin
            height: Math.max(56, Math.min(root.width * 0.07, 76))
            radius: 16
            color: skipTap.pressed ? Qt.darker(root.sheetState.brandColor, 1.15) : root.sheetState.brandColor

            Row {
                anchors.centerIn: parent
                spacing: 10

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Skip"
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Math.max(18, Math.min(root.width * 0.024, 25))
                    color: Theme.white
                }

                PathIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 26
                    color: Theme.white
                    path: "M5 6l6 6-6 6 M12 6l6 6-6 6"
                }
            }

            TapHandler {
                id: skipTap
                onTapped: root.sheetState.skip()
            }
        }
    }
}
