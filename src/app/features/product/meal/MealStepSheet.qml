import QtQuick
import Kiosk
import "../options/optionIcons.js" as OptionIcons

// The meal step: the product's header, "Customize", what is included by default, one section per
// choose group with options, the sides and the drinks, and the bottom bar. The state decides which
// section is open and asks the view to scroll one into place.
BottomSheet {
    id: root
    objectName: "mealStepSheet"

    required property MealStepState sheetState
    readonly property bool narrow: width < 600
    readonly property real margin: Math.max(16, Math.min(width * 0.04, 40))
    readonly property real imageSide: Math.min(Math.max(240, Math.min(width * 0.58, 420)), height * 0.44)

    panelHeight: height * 0.85

    function scrollToSection(key, durationMs) {
        sections.forceLayout()
        for (let i = 0; i < sections.children.length; ++i) {
            const section = sections.children[i]
            if (section.objectName !== "mealSection:" + key || !section.visible)
                continue
            const maxY = Math.max(0, sections.height + 40 - list.height)
            scroll.to = Math.max(0, Math.min(section.y, maxY))
            scroll.duration = durationMs
            scroll.restart()
            return
        }
    }

    Connections {
        target: root.sheetState
        function onScrollToSection(key, durationMs) {
            // After the layout has taken the opened section in.
            Qt.callLater(root.scrollToSection, key, durationMs)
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
        objectName: "mealList"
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

            MealStepHeader {
                width: parent.width
                sheetState: root.sheetState
                imageSide: root.imageSide
            }

            Item {
                width: parent.width
                height: customizeButton.height
                visible: root.sheetState.showCustomize

                Rectangle {
                    id: customizeButton
                    objectName: "mealCustomize"
                    anchors.right: parent.right
                    width: customizeLabel.width + 84
                    height: root.narrow ? 46 : 58
                    radius: height / 2
                    color: customizeTap.pressed ? Qt.darker(root.sheetState.brandColor, 1.15) : root.sheetState.brandColor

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
                        id: customizeTap
                        onTapped: root.sheetState.customize()
                    }
                }
            }

            MealIncludedPanel {
                width: parent.width
                visible: chips.length > 0
                chips: root.sheetState.includedChips
                brandColor: root.sheetState.brandColor
            }

            Repeater {
                model: root.sheetState.chooseSections

                MealSection {
                    id: chooseSection
                    required property int index
                    required property var modelData
                    readonly property int groupIndex: modelData.index
                    readonly property var picks: root.sheetState.chooseStates[index]

                    width: sections.width
                    key: modelData.key
                    title: modelData.title
                    limits: modelData.limits
                    chips: picks.chips
                    open: picks.open
                    complete: picks.complete
                    narrow: root.narrow
                    brandColor: root.sheetState.brandColor
                    onHeaderTapped: root.sheetState.tapSectionHeader(key)

                    Repeater {
                        model: chooseSection.modelData.rows

                        MealPickRow {
                            required property int index
                            required property var modelData
                            readonly property var pick: chooseSection.picks.rows[index]

                            objectName: "mealOption:" + chooseSection.groupIndex + ":" + index
                            stepperName: objectName + ":"
                            width: parent.width
                            name: modelData.name
                            priceText: modelData.priceText
                            quantity: pick.quantity
                            picked: pick.picked
                            showStepper: chooseSection.modelData.showStepper
                            plusActive: pick.plusActive
                            brandColor: root.sheetState.brandColor
                            onTapped: root.sheetState.tapOption(chooseSection.groupIndex, index)
                            onPlus: root.sheetState.increaseOption(chooseSection.groupIndex, index)
                            onMinus: root.sheetState.decreaseOption(chooseSection.groupIndex, index)
                        }
                    }
                }
            }

            MealSection {
                id: sidesSection
                readonly property var built: root.sheetState.sidesSection
                readonly property var picks: root.sheetState.sidesState

                visible: built.present
                width: parent.width
                key: "sides"
                title: built.title || ""
                limits: built.limits || ""
                open: picks.open || false
                complete: picks.complete !== false
                narrow: root.narrow
                brandColor: root.sheetState.brandColor
                onHeaderTapped: root.sheetState.tapSectionHeader(key)

                Repeater {
                    model: sidesSection.built.rows

                    MealPickRow {
                        required property int index
                        required property var modelData
                        readonly property var pick: sidesSection.picks.rows[index]

                        objectName: "mealSide:" + index
                        stepperName: objectName + ":"
                        width: parent.width
                        name: modelData.name
                        priceText: modelData.priceText
                        showPicture: true
                        imageUrl: modelData.imageUrl
                        placeholderIcon: OptionIcons.fastFood
                        quantity: pick.quantity
                        picked: pick.picked
                        showStepper: sidesSection.built.showStepper
                        plusActive: pick.plusActive
                        brandColor: root.sheetState.brandColor
                        onTapped: root.sheetState.tapSide(index)
                        onPlus: root.sheetState.increaseSide(index)
                        onMinus: root.sheetState.decreaseSide(index)
                    }
                }
            }

            MealSection {
                id: drinksSection
                readonly property var built: root.sheetState.drinksSection
                readonly property var picks: root.sheetState.drinksState

                visible: built.present
                width: parent.width
                key: "drinks"
                title: built.title || ""
                limits: built.limits || ""
                open: picks.open || false
                complete: picks.complete !== false
                narrow: root.narrow
                brandColor: root.sheetState.brandColor
                onHeaderTapped: root.sheetState.tapSectionHeader(key)

                Repeater {
                    model: drinksSection.built.rows

                    MealPickRow {
                        required property int index
                        required property var modelData
                        readonly property var pick: drinksSection.picks.rows[index]

                        objectName: "mealDrink:" + index
                        stepperName: objectName + ":"
                        width: parent.width
                        name: modelData.name
                        priceText: modelData.priceText
                        showPicture: true
                        imageUrl: modelData.imageUrl
                        placeholderIcon: OptionIcons.drink
                        quantity: pick.quantity
                        picked: pick.picked
                        showStepper: drinksSection.built.showStepper
                        plusActive: pick.plusActive
                        brandColor: root.sheetState.brandColor
                        onTapped: root.sheetState.tapDrink(index)
                        onPlus: root.sheetState.increaseDrink(index)
                        onMinus: root.sheetState.decreaseDrink(index)
                    }
                }
            }
        }
    }

    ThinScrollBar {
        objectName: "mealScrollBar"
        flickable: list
    }

    MealBottomBar {
        id: bottomBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        sheetState: root.sheetState
        narrow: root.narrow
    }
}
