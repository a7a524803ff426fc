import QtQuick
import Kiosk

// Asked after "Cancel" on the allergy question: "Continue" goes on to pay, "Cancel" empties the cart
// and leaves the order. A tap outside does not close it; neither button acts while a payment step runs.
Item {
    id: dialog
    objectName: "allergyWarningDialog"

    property int routeId: -1
    property var cart
    property color accentColor: Theme.brand
    property bool dismissible: false

    function answer(result) {
        if (!dialog.cart || !dialog.cart.isProcessing)
            Navigator.popRoute(dialog.routeId, result)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.84, 760)
        height: column.implicitHeight + 72
        radius: 28
        color: Theme.white

        Column {
            id: column
            x: 36
            y: 36
            width: parent.width - 72
            spacing: 18

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Are you sure you want to cancel your order?"
                color: Theme.grey900
                font.family: Theme.fontFamily
                font.weight: Font.ExtraBold
                font.pixelSize: Theme.headlineMedium
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "If you cancel your order, you'll need to place your order at the counter."
                color: Theme.grey600
                lineHeight: 1.4
                font.family: Theme.fontFamily
                font.weight: Font.Medium
                font.pixelSize: Theme.titleSmall
            }
            Item { width: 1; height: 6 }
            CheckoutPillButton {
                objectName: "allergyWarningContinue"
                label: "Continue"
                fill: dialog.accentColor
                onTapped: dialog.answer("continue")
            }
            CheckoutPillButton {
                objectName: "allergyWarningCancel"
                label: "Cancel"
                fill: Theme.black
                onTapped: dialog.answer("cancel")
            }
        }
    }
}
