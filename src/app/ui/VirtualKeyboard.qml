import QtQuick
import Kiosk
import "icons.js" as Icons

// The kiosk's own keyboard panel over the key model: the letter layout with its symbols page, or
// the numeric pad. The owner shows and removes it; it never takes the focus.
Rectangle {
    id: keyboard
    objectName: "virtualKeyboard"

    property alias controller: keyModel.controller
    property alias isNumeric: keyModel.isNumeric
    signal returnPressed()

    readonly property color panelColor: Theme.keyboardPanel
    readonly property color characterKeyColor: Theme.keyboardKey
    readonly property color functionKeyColor: Theme.keyboardFunctionKey
    readonly property real h: keyModel.keyHeight
    readonly property real f: keyModel.fontSize

    color: panelColor
    implicitHeight: isNumeric ? 8 + 4 * (h * 1.2 + 10) + 20 : 8 + 4 * h + 3 * 10 + 20

    VirtualKeyboardState {
        id: keyModel
        screenHeight: keyboard.Window.height > 0 ? keyboard.Window.height : 1920
        onReturnPressed: keyboard.returnPressed()
    }

    component KeyCap: Item {
        id: cap
        property real share: 10
        property real rowFlex: 100
        property real rowWidth: 0
        property real capHeight: keyboard.h
        property real radius: 6
        property color fill: keyboard.characterKeyColor
        property string label
        property real labelSize: keyboard.f
        property color labelColor: Theme.white
        property string iconPath
        property real iconSize: keyboard.f * 0.9
        property bool iconFilled: false
        property string keyName
        signal tapped()
        // The key goes down, and comes up or loses the finger: the backspace repeats in between.
        signal held(bool down)

        objectName: keyName.length > 0 ? "key:" + keyName : ""
        width: rowWidth * share / rowFlex
        height: capHeight

        Rectangle {
            anchors.fill: face
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: cap.radius
            color: Theme.black
            opacity: 0.35
        }
        Rectangle {
            id: face
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            radius: cap.radius
            color: touch.pressed ? Qt.lighter(cap.fill, 1.5) : cap.fill

            Text {
                anchors.centerIn: parent
                visible: cap.iconPath.length === 0
                text: cap.label
                color: cap.labelColor
                font.family: Theme.fontFamily
                font.pixelSize: cap.labelSize
            }
            PathIcon {
                anchors.centerIn: parent
                visible: cap.iconPath.length > 0
                path: cap.iconPath
                color: cap.labelColor
                filled: cap.iconFilled
                size: cap.iconSize
                strokeWidth: 1.8
            }
        }
        // Every tap is a key press, the second of two quick ones too.
        TapHandler {
            id: touch
            onTapped: cap.tapped()
            onPressedChanged: cap.held(pressed)
        }
    }

    component Gap: Item {
        property real share: 5
        property real rowFlex: 100
        property real rowWidth: 0
        width: rowWidth * share / rowFlex
        height: keyboard.h
    }

    Column {
        id: letterLayout
        visible: !keyboard.isNumeric
        x: 4
        y: 8
        width: parent.width - 8
        spacing: 10

        Row {
            id: firstRow
            readonly property var keys: keyboard.isNumeric ? [] : keyModel.rows[0]
            Repeater {
                model: firstRow.keys
                KeyCap {
                    required property string modelData
                    rowWidth: letterLayout.width
                    keyName: modelData
                    label: keyModel.showUpperCase ? modelData.toUpperCase() : modelData
                    onTapped: keyModel.onKeyPress(modelData)
                }
            }
        }

        Row {
            id: secondRow
            readonly property var keys: keyboard.isNumeric ? [] : keyModel.rows[1]
            readonly property real flex: 10 + 10 * keys.length
            Gap { rowWidth: letterLayout.width; rowFlex: secondRow.flex }
            Repeater {
                model: secondRow.keys
                KeyCap {
                    required property string modelData
                    rowWidth: letterLayout.width
                    rowFlex: secondRow.flex
                    keyName: modelData
                    label: keyModel.showUpperCase ? modelData.toUpperCase() : modelData
                    onTapped: keyModel.onKeyPress(modelData)
                }
            }
            Gap { rowWidth: letterLayout.width; rowFlex: secondRow.flex }
        }

        Row {
            id: thirdRow
            readonly property var keys: keyboard.isNumeric ? [] : keyModel.rows[2]
            readonly property real flex: 30 + 10 * keys.length
            KeyCap {
                rowWidth: letterLayout.width
                rowFlex: thirdRow.flex
                share: 15
                keyName: keyModel.showSymbols ? "#+=" : "SHIFT"
                fill: keyModel.shiftOn && !keyModel.showSymbols ? Theme.white : keyboard.functionKeyColor
                labelColor: keyModel.shiftOn && !keyModel.showSymbols ? Theme.black : Theme.white
                label: "#+="
                labelSize: keyboard.f * 0.75
                iconPath: keyModel.showSymbols ? "" : (keyModel.shiftOn ? Icons.capsLock : Icons.shift)
                onTapped: {
                    if (!keyModel.showSymbols)
                        keyModel.toggleShift()
                }
            }
            Repeater {
                model: thirdRow.keys
                KeyCap {
                    required property string modelData
                    rowWidth: letterLayout.width
                    rowFlex: thirdRow.flex
                    keyName: modelData
                    label: keyModel.showUpperCase ? modelData.toUpperCase() : modelData
                    onTapped: keyModel.onKeyPress(modelData)
                }
            }
            KeyCap {
                rowWidth: letterLayout.width
                rowFlex: thirdRow.flex
                share: 15
                keyName: "BACKSPACE"
                fill: keyboard.functionKeyColor
                iconPath: Icons.backspace
                onHeld: down => down ? keyModel.pressBackspace() : keyModel.releaseBackspace()
            }
        }

        Row {
            KeyCap {
                rowWidth: letterLayout.width
                share: 20
                keyName: keyModel.showSymbols ? "ABC" : "123"
                fill: keyboard.functionKeyColor
                label: keyModel.showSymbols ? "ABC" : "123"
                labelSize: keyboard.f * 0.75
                onTapped: keyModel.toggleSymbols()
            }
            KeyCap {
                rowWidth: letterLayout.width
                share: 15
                keyName: "GLOBE"
                fill: keyboard.functionKeyColor
                iconPath: Icons.globe
            }
            KeyCap {
                rowWidth: letterLayout.width
                share: 45
                keyName: "SPACE"
                label: "space"
                labelSize: keyboard.f * 0.75
                onTapped: keyModel.onKeyPress("SPACE")
            }
            KeyCap {
                rowWidth: letterLayout.width
                share: 20
                keyName: "RETURN"
                fill: keyboard.functionKeyColor
                label: "return"
                labelSize: keyboard.f * 0.75
                onTapped: keyModel.onKeyPress("RETURN")
            }
        }
    }

    Column {
        id: numericPad
        visible: keyboard.isNumeric
        x: 8
        y: 8
        width: parent.width - 16

        Repeater {
            model: keyboard.isNumeric ? keyModel.rows : []
            Item {
                id: padRow
                required property var modelData
                width: numericPad.width
                height: keyboard.h * 1.2 + 10
                Row {
                    Repeater {
                        model: padRow.modelData
                        KeyCap {
                            required property string modelData
                            readonly property bool isBackspace: modelData === "BACKSPACE"
                            rowWidth: numericPad.width
                            rowFlex: 3
                            share: 1
                            capHeight: keyboard.h * 1.2
                            radius: 8
                            keyName: modelData
                            fill: isBackspace ? keyboard.functionKeyColor : keyboard.characterKeyColor
                            label: modelData
                            labelSize: keyboard.f * 1.2
                            iconPath: isBackspace ? Icons.backspace : ""
                            onTapped: {
                                if (!isBackspace)
                                    keyModel.onKeyPress(modelData)
                            }
                            onHeld: down => {
                                if (isBackspace)
                                    down ? keyModel.pressBackspace() : keyModel.releaseBackspace()
                            }
                        }
                    }
                }
            }
        }
    }
}
