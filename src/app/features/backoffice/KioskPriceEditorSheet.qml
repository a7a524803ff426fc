import QtQuick
import Kiosk
import "../../ui/icons.js" as Icons

// "Edit Kiosk Price": the item's seven prices, two to a row, typed on the sheet's own keypad.
BottomSheet {
    id: sheet
    objectName: "kioskPriceEditor"
    property var screen
    property string itemId
    showHandle: false
    panelColor: Theme.white

    KioskPriceEditorState {
        id: editor
        routeId: sheet.routeId
        screen: sheet.screen
        itemId: sheet.itemId
    }

    readonly property color accentColor: sheet.screen ? sheet.screen.accentColor : Theme.brand

    component PriceField: Rectangle {
        id: field
        property int fieldIndex
        readonly property bool focused: editor.focusedField === fieldIndex
        readonly property string value: editor.texts[fieldIndex]
        objectName: "priceField" + fieldIndex
        height: 84
        radius: 12
        color: focused ? Qt.rgba(sheet.accentColor.r, sheet.accentColor.g, sheet.accentColor.b, 0.07) : Theme.grey50
        border.width: focused ? 2 : 1
        border.color: focused ? sheet.accentColor : Theme.grey200
        Column {
            anchors { left: parent.left; leftMargin: 14; right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            spacing: 6
            Text {
                width: parent.width
                text: editor.labels[field.fieldIndex]
                color: field.focused ? sheet.accentColor : Theme.grey500
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Theme.bodySmall
                elide: Text.ElideRight
            }
            Row {
                height: 30
                spacing: field.value.length > 0 ? 4 : 0
                Text {
                    objectName: "priceValue" + field.fieldIndex
                    anchors.verticalCenter: parent.verticalCenter
                    text: field.value.length > 0 || field.focused ? field.value : "Tap to enter"
                    color: field.value.length > 0 ? Theme.grey900 : Theme.grey400
                    font.family: Theme.fontFamily
                    font.weight: field.value.length > 0 ? Font.Bold : Font.Medium
                    font.pixelSize: field.value.length > 0 ? Theme.titleMedium : Theme.bodyMedium
                }
                PriceCaret {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: field.focused
                    color: sheet.accentColor
                }
            }
        }
        TapHandler { onTapped: editor.focus(field.fieldIndex) }
    }

    component Key: Rectangle {
        id: keyCap
        property string label
        property string action: label
        property string iconPath
        height: 68
        radius: 10
        color: action.length > 0 ? Theme.keyboardKey : "transparent"
        objectName: action.length > 0 ? "priceKey_" + action : ""
        Text {
            anchors.centerIn: parent
            visible: keyCap.iconPath.length === 0
            text: keyCap.label
            color: Theme.white
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Theme.headlineSmall
        }
        PathIcon {
            anchors.centerIn: parent
            visible: keyCap.iconPath.length > 0
            size: 30
            path: keyCap.iconPath
            color: Theme.white
        }
        TapHandler {
            enabled: keyCap.action.length > 0
            onTapped: editor.key(keyCap.action)
        }
    }

    Column {
        id: content
        width: parent.width

        Rectangle {
            width: parent.width
            height: 112
            radius: sheet.cornerRadius
            color: sheet.accentColor
            Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: sheet.cornerRadius; color: sheet.accentColor }
            PathIcon {
                id: pencil
                anchors { left: parent.left; leftMargin: 28; verticalCenter: parent.verticalCenter }
                size: 32
                path: "M4 20h4L19 9l-4-4L4 16z M13.5 6.5l4 4"
                color: Theme.white
            }
            Column {
                anchors { left: pencil.right; leftMargin: 16; right: closeControl.left; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 4
                Text {
                    text: "Edit Kiosk Price"
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.ExtraBold
                    font.pixelSize: Theme.headlineSmall
                }
                Text {
                    width: parent.width
                    text: editor.itemName
                    color: Theme.white
                    opacity: 0.9
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyLarge
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                id: closeControl
                objectName: "priceEditorClose"
                anchors { right: parent.right; rightMargin: 24; verticalCenter: parent.verticalCenter }
                width: 52
                height: 52
                radius: 26
                color: Theme.black15
                PathIcon { anchors.centerIn: parent; size: 26; path: Icons.close; color: Theme.white }
                TapHandler { onTapped: editor.close() }
            }
        }

        Grid {
            id: fields
            x: 24
            topPadding: 20
            width: parent.width - 48
            columns: 2
            spacing: 12
            Repeater {
                model: 7
                delegate: PriceField {
                    required property int index
                    fieldIndex: index
                    width: (fields.width - fields.spacing) / 2
                }
            }
        }

        Text {
            objectName: "priceEditorError"
            x: 24
            width: parent.width - 48
            height: text.length > 0 ? implicitHeight + 12 : 0
            topPadding: text.length > 0 ? 12 : 0
            text: editor.errorText
            color: Theme.red600
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Theme.bodyLarge
            wrapMode: Text.Wrap
        }

        Row {
            x: 24
            topPadding: 20
            bottomPadding: 20
            width: parent.width - 48
            spacing: 12
            Rectangle {
                objectName: "priceEditorCancel"
                width: (parent.width - parent.spacing) / 2
                height: 64
                radius: 12
                color: Theme.grey700
                Text { anchors.centerIn: parent; text: "Cancel"; color: Theme.white; font.family: Theme.fontFamily; font.weight: Font.Bold; font.pixelSize: Theme.titleSmall }
                TapHandler { onTapped: editor.close() }
            }
            Rectangle {
                objectName: "priceEditorSave"
                width: (parent.width - parent.spacing) / 2
                height: 64
                radius: 12
                color: sheet.accentColor
                opacity: editor.saving ? 0.5 : 1
                Text {
                    anchors.centerIn: parent
                    visible: !editor.saving
                    text: "Save"
                    color: Theme.white
                    font.family: Theme.fontFamily
                    font.weight: Font.Bold
                    font.pixelSize: Theme.titleSmall
                }
                Spinner { anchors.centerIn: parent; visible: editor.saving; color: Theme.white; size: 30 }
                TapHandler {
                    enabled: !editor.saving
                    onTapped: editor.save()
                }
            }
        }

        Rectangle {
            width: parent.width
            height: keypad.height + 32
            color: Theme.keyboardPanel
            Column {
                id: keypad
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 10
                Repeater {
                    model: [["7", "8", "9"], ["4", "5", "6"], ["1", "2", "3"], ["", "0", "backspace"]]
                    delegate: Row {
                        required property var modelData
                        width: keypad.width
                        spacing: 10
                        Repeater {
                            model: modelData
                            delegate: Key {
                                required property string modelData
                                width: (keypad.width - 20) / 3
                                label: modelData === "backspace" ? "" : modelData
                                action: modelData
                                iconPath: modelData === "backspace" ? Icons.backspace : ""
                            }
                        }
                    }
                }
                Key {
                    width: keypad.width
                    label: ".  (decimal)"
                    action: "."
                }
            }
        }
    }

    // The list's toast, drawn over the sheet: a refused save keeps the sheet open, and its reason
    // would otherwise show only beneath it.
    BackOfficeToast {
        objectName: "priceEditorToast"
        anchors { left: content.left; right: content.right; bottom: content.bottom; margins: 16 }
        text: sheet.screen ? sheet.screen.toastText : ""
        isError: sheet.screen ? sheet.screen.toastIsError : false
        shown: sheet.screen ? sheet.screen.toastShown : false
    }
}
