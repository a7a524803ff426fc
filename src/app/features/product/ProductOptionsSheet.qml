import QtQuick
import Kiosk
import "options/optionIcons.js" as OptionIcons

// The product options sheet: the product's header, its option sections and the bottom bar. Every
// choice goes to the sheet's state, which prices and checks it and closes the route with the line.
BottomSheet {
    id: root
    objectName: "productOptionsSheet"

    required property ProductOptionsSheetState sheetState
    readonly property bool narrow: width < 600
    readonly property real margin: Math.max(16, Math.min(width * 0.04, 40))
    readonly property real imageSide: Math.min(Math.max(190, Math.min(width * 0.48, 350)), height * 0.38)

    panelHeight: height * (sheetState.tall ? 0.92 : 0.75)

    // Brings a meal-deal group's section to the top of the visible area.
    Connections {
        target: root.sheetState
        function onScrollToDealGroup(groupIndex, durationMs) {
            const section = dealGroups.itemAt(groupIndex)
            if (!section)
                return
            sections.forceLayout()
            scroll.to = Math.max(0, Math.min(section.y, sections.height + 40 - list.height))
            scroll.duration = durationMs
            scroll.restart()
        }
    }

    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        easing.type: Easing.InOutCubic
    }

    Flickable {
        id: list
        objectName: "optionsList"
        anchors { top: parent.top; left: parent.left; right: parent.right; bottom: bottomBar.top }
        contentWidth: width
        contentHeight: sections.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: sections
            x: root.margin
            width: list.width - 2 * root.margin
            spacing: 20

            OptionsHeader {
                width: parent.width
                sheetState: root.sheetState
                imageSide: root.imageSide
            }

            Item {
                width: parent.width
                height: customizeButton.height
                visible: root.sheetState.showCustomizeButton

                Rectangle {
                    id: customizeButton
                    objectName: "customizeButton"
                    anchors.right: parent.right
                    width: customizeLabel.width + 84
                    height: root.narrow ? 46 : 58
                    radius: height / 2
                    color: customizeArea.pressed ? Qt.darker(root.sheetState.brandColor, 1.15) : root.sheetState.brandColor

                    PathIcon {
                        x: 24
                        anchors.verticalCenter: parent.verticalCenter
                        size: parent.height * 0.45
                        path: OptionIcons.tune
                        color: Theme.white
                    }

                    Text {
                        id: customizeLabel
                        x: 60
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Customize"
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                        font.pixelSize: root.narrow ? 16 : 21
                        color: Theme.white
                    }

                    TapHandler {
                        id: customizeArea
                        onTapped: root.sheetState.enterCustomizeMode()
                    }
                }
            }

            OptionsSection {
                width: parent.width
                visible: root.sheetState.sizeTiles.length > 0
                title: "Select Size"

                OptionsSizeTiles {
                    width: parent.width
                    sheetState: root.sheetState
                }
            }

            Repeater {
                model: root.sheetState.spicyGroups

                OptionsSection {
                    id: spicySection
                    required property int index
                    required property var modelData

                    width: sections.width
                    visible: root.sheetState.customizeMode
                    title: modelData.title

                    OptionsSpicyTiles {
                        width: parent.width
                        sheetState: root.sheetState
                        groupIndex: spicySection.index
                        levels: spicySection.modelData.levels
                    }
                }
            }

            Repeater {
                model: root.sheetState.crustGroups

                OptionsSection {
                    id: crustSection
                    required property int index
                    required property var modelData

                    width: sections.width
                    title: modelData.title

                    OptionsCrustTiles {
                        width: parent.width
                        sheetState: root.sheetState
                        groupIndex: crustSection.index
                        options: crustSection.modelData.options
                    }
                }
            }

            Repeater {
                model: root.sheetState.customizeGroups

                OptionsSection {
                    id: customizeSection
                    required property int index
                    required property var modelData

                    width: sections.width
                    visible: root.sheetState.customizeMode && modelData.ingredients.length > 0
                    title: modelData.title

                    OptionsCustomizeGroup {
                        width: parent.width
                        sheetState: root.sheetState
                        groupIndex: customizeSection.index
                        ingredients: customizeSection.modelData.ingredients
                        narrow: root.narrow
                    }
                }
            }

            OptionsSection {
                width: parent.width
                visible: root.sheetState.customizeMode && root.sheetState.extraIngredients.length > 0
                title: "Additional Ingredients"

                OptionsExtras {
                    width: parent.width
                    sheetState: root.sheetState
                    narrow: root.narrow
                }
            }

            Repeater {
                id: dealGroups
                model: root.sheetState.dealGroups

                DealGroupSection {
                    required property int index
                    required property var modelData

                    width: sections.width
                    sheetState: root.sheetState
                    groupIndex: index
                    group: modelData
                }
            }
        }
    }

    ThinScrollBar {
        objectName: "optionsScrollBar"
        flickable: list
    }

    OptionsBottomBar {
        id: bottomBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        sheetState: root.sheetState
        narrow: root.narrow
    }

    Rectangle {
        id: snackBar
        objectName: "optionsSnackBar"
        x: 24
        width: parent.width - 48
        height: snackText.height + 36
        anchors.bottom: bottomBar.top
        anchors.bottomMargin: 16
        radius: 12
        color: Theme.grey800
        opacity: root.sheetState.snackBarText.length > 0 ? 1 : 0
        visible: opacity > 0

        Behavior on opacity { NumberAnimation { duration: 150 } }

        Text {
            id: snackText
            objectName: "optionsSnackBarText"
            anchors.verticalCenter: parent.verticalCenter
            x: 20
            width: parent.width - 40
            wrapMode: Text.WordWrap
            text: root.sheetState.snackBarText
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: root.narrow ? 15 : 20
            color: Theme.white
        }
    }
}
