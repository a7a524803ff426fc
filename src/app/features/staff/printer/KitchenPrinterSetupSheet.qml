import QtQuick
import Kiosk
import "../../../ui/icons.js" as Icons

// "Kitchen Printer Setup": the printer's address and port typed on the kiosk's keyboard, and the
// three tries: Connect (stores), Check Printer Status and Print Test Page. However it closes, it
// closes with what its state says was stored.
BottomSheet {
    id: root
    objectName: "kitchenPrinterSetupSheet"

    // The control panel's printer switch, where the sheet's switch starts when nothing is stored.
    property bool printerEnabled: false

    readonly property bool keyboardShown: sheetState.enabled && sheetState.keyboardTarget.length > 0
    readonly property real margin: Math.max(20, Math.min(width * 0.05, 40))
    readonly property color accent: Theme.brand

    dismissResult: sheetState.result

    KitchenPrinterSetupSheetState {
        id: sheetState
        panelPrinterEnabled: root.printerEnabled
    }

    component Field: Column {
        id: field
        property string label
        property string hint
        property string name
        property TextEditingController controller
        readonly property bool focused: sheetState.keyboardTarget === name

        width: parent.width
        spacing: 8

        Text {
            text: field.label
            color: Theme.grey700
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Theme.bodyMedium
        }
        Rectangle {
            objectName: "printerField:" + field.name
            width: parent.width
            height: 64
            radius: 12
            color: Theme.grey50
            border.width: field.focused ? 2 : 1
            border.color: field.focused ? root.accent : Theme.grey300

            Text {
                id: value
                objectName: "printerFieldText:" + field.name
                anchors { left: parent.left; right: parent.right; margins: 18; verticalCenter: parent.verticalCenter }
                text: field.controller ? field.controller.text : ""
                elide: Text.ElideLeft
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.Medium
                font.pixelSize: Theme.titleSmall
            }
            Text {
                anchors.fill: value
                verticalAlignment: Text.AlignVCenter
                visible: value.text.length === 0
                text: field.hint
                color: Theme.grey400
                font: value.font
            }
            Rectangle {
                x: value.x + Math.min(value.contentWidth, value.width) + 2
                anchors.verticalCenter: parent.verticalCenter
                width: 2
                height: parent.height * 0.45
                color: root.accent
                visible: field.focused
                SequentialAnimation on opacity {
                    loops: Animation.Infinite
                    running: field.focused
                    NumberAnimation { to: 0; duration: 500 }
                    NumberAnimation { to: 1; duration: 500 }
                }
            }
            TapHandler { onTapped: sheetState.focusField(field.name) }
        }
    }

    component ActionButton: Rectangle {
        id: button
        property string label
        property color fill
        property bool busy
        property int action

        width: parent.width
        height: 64
        radius: 14
        color: touch.pressed ? Qt.darker(fill, 1.15) : fill

        Text {
            anchors.centerIn: parent
            visible: !button.busy
            text: button.label
            color: Theme.white
            font.family: Theme.fontFamily
            font.weight: Font.Bold
            font.pixelSize: Theme.titleSmall
        }
        Spinner {
            objectName: "printerButtonSpinner"
            anchors.centerIn: parent
            visible: button.busy
            size: 32
            color: Theme.white
        }
        TapHandler {
            id: touch
            enabled: !button.busy
            onTapped: sheetState.press(button.action)
        }
    }

    Item {
        id: content
        width: parent.width
        // The form scrolls above the keyboard when the two do not fit.
        height: Math.min(root.height * 0.94 - root.handleAreaHeight, header.height + form.height + bottomPart.height)

        Item {
            id: header
            width: parent.width
            height: title.implicitHeight + 24

            Text {
                id: title
                objectName: "printerSetupTitle"
                anchors { left: parent.left; leftMargin: root.margin; verticalCenter: parent.verticalCenter }
                text: "Kitchen Printer Setup"
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: Theme.headlineSmall
            }

            Rectangle {
                id: toggle
                objectName: "printerEnableSwitch"
                anchors { right: parent.right; rightMargin: root.margin; verticalCenter: parent.verticalCenter }
                width: 64
                height: 36
                radius: height / 2
                color: sheetState.enabled ? root.accent : Theme.grey300
                Behavior on color { ColorAnimation { duration: 200 } }

                Rectangle {
                    width: parent.height - 6
                    height: width
                    radius: width / 2
                    y: 3
                    x: sheetState.enabled ? parent.width - width - 3 : 3
                    color: Theme.white
                    Behavior on x { NumberAnimation { duration: 200 } }
                }
                TapHandler { onTapped: sheetState.enabled = !sheetState.enabled }
            }
        }

        Flickable {
            id: formArea
            anchors { top: header.bottom; bottom: bottomPart.top; left: parent.left; right: parent.right }
            contentHeight: form.height
            clip: true
            interactive: contentHeight > height

            Item {
                id: form
                width: formArea.width
                height: sheetState.enabled ? fields.height + 24 : placeholder.implicitHeight + 64

                Text {
                    id: placeholder
                    objectName: "printerSetupPlaceholder"
                    x: root.margin
                    y: 24
                    width: parent.width - 2 * root.margin
                    visible: !sheetState.enabled
                    wrapMode: Text.WordWrap
                    text: "Enable the toggle to configure your kitchen printer."
                    color: Theme.grey600
                    font.family: Theme.fontFamily
                    font.weight: Font.Medium
                    font.pixelSize: Theme.bodyLarge
                }

                Column {
                    id: fields
                    objectName: "printerSetupForm"
                    x: root.margin
                    y: 8
                    width: parent.width - 2 * root.margin
                    spacing: 18
                    visible: sheetState.enabled
                    enabled: sheetState.enabled

                    Field {
                        label: "IP Address"
                        hint: "192.168.1.100"
                        name: "ip"
                        controller: sheetState.ipController
                    }
                    Field {
                        label: "Port"
                        hint: "9100"
                        name: "port"
                        controller: sheetState.portController
                    }

                    Rectangle {
                        objectName: "printerStatusBanner"
                        width: parent.width
                        visible: sheetState.message.length > 0
                        height: visible ? bannerText.implicitHeight + 28 : 0
                        radius: 12
                        color: sheetState.messageIsError ? Theme.red50 : Theme.green50
                        border.color: sheetState.messageIsError ? Theme.red300 : Theme.green200

                        PathIcon {
                            id: bannerIcon
                            x: 14
                            y: 14
                            size: 26
                            path: sheetState.messageIsError ? Icons.alertCircle : Icons.check
                            color: sheetState.messageIsError ? Theme.red600 : Theme.green600
                        }
                        Text {
                            id: bannerText
                            objectName: "printerStatusText"
                            anchors { left: bannerIcon.right; leftMargin: 12; right: parent.right; rightMargin: 14 }
                            y: 14
                            wrapMode: Text.WordWrap
                            text: sheetState.message
                            color: sheetState.messageIsError ? Theme.red800 : Theme.green800
                            lineHeight: 1.25
                            font.family: Theme.fontFamily
                            font.weight: Font.Medium
                            font.pixelSize: Theme.bodyMedium
                        }
                    }

                    ActionButton {
                        objectName: "printerConnectButton"
                        label: "Connect"
                        fill: root.accent
                        busy: sheetState.connectBusy
                        action: KitchenPrinterSetupSheetState.Connect
                    }
                    ActionButton {
                        objectName: "printerCheckButton"
                        label: "Check Printer Status"
                        fill: Theme.blue600
                        busy: sheetState.checkBusy
                        action: KitchenPrinterSetupSheetState.Check
                    }
                    ActionButton {
                        objectName: "printerTestButton"
                        label: "Print Test Page"
                        fill: Theme.grey800
                        busy: sheetState.testBusy
                        action: KitchenPrinterSetupSheetState.TestPage
                    }
                }
            }
        }

        Item {
            id: bottomPart
            anchors.bottom: parent.bottom
            width: parent.width
            height: root.keyboardShown ? keyboard.height : 8

            VirtualKeyboard {
                id: keyboard
                width: parent.width
                height: implicitHeight
                visible: root.keyboardShown
                controller: sheetState.keyboardController
                isNumeric: false
                onReturnPressed: sheetState.dismissKeyboard()
            }
        }

        // The panel and the close button above its edge: a tap on the button is no tap beside the
        // sheet, so only the button handles it.
        Item {
            id: panelTouchArea
            y: closeButton.y
            width: parent.width
            height: parent.height - y
        }
        Binding {
            target: root.panel
            property: "containmentMask"
            value: panelTouchArea
        }

        // Overlaps the sheet's top edge in the middle.
        Rectangle {
            id: closeButton
            objectName: "printerSetupClose"
            anchors.horizontalCenter: parent.horizontalCenter
            y: -root.handleAreaHeight - height / 2
            width: 56
            height: 56
            radius: width / 2
            color: Theme.red600
            border.color: Theme.white
            border.width: 3

            PathIcon {
                anchors.centerIn: parent
                size: 26
                path: Icons.close
                color: Theme.white
                strokeWidth: 2.6
            }
            // Closed once the tap is handled: the handler must not take its own item off the
            // window while it still handles the release.
            TapHandler { onTapped: Qt.callLater(root.close, sheetState.result) }
        }
    }
}
