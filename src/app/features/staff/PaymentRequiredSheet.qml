import QtQuick
import Kiosk
import "staff_icons.js" as StaffIcons

// Why staff cannot leave the panel yet: online card payment is on and no provider is set up.
BottomSheet {
    id: root
    objectName: "paymentRequiredSheet"

    property color accentColor: Theme.brand

    Column {
        x: 32
        width: parent.width - 64
        topPadding: 12
        bottomPadding: 40
        spacing: 18

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 88
            height: 88
            radius: 44
            color: Theme.orange100
            PathIcon {
                anchors.centerIn: parent
                size: 42
                path: StaffIcons.creditCard
                color: Theme.orange600
            }
        }
        Text {
            objectName: "paymentRequiredTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Payment Method Required"
            color: Theme.grey900
            font.family: Theme.fontFamily
            font.weight: Font.ExtraBold
            font.pixelSize: Theme.headlineSmall
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Please configure at least one payment method before proceeding.\n\nSet up Dojo, Teya, or Worldpay in the Integrations section below."
            color: Theme.grey700
            lineHeight: 1.3
            font.family: Theme.fontFamily
            font.weight: Font.Medium
            font.pixelSize: Theme.bodyLarge
        }
        Rectangle {
            objectName: "paymentRequiredGotIt"
            width: parent.width
            height: 64
            radius: 16
            color: gotItTap.pressed ? Qt.darker(root.accentColor, 1.15) : root.accentColor
            Text {
                anchors.centerIn: parent
                text: "Got it"
                color: Theme.white
                font.family: Theme.fontFamily
                font.weight: Font.Bold
                font.pixelSize: Theme.titleMedium
            }
            TapHandler { id: gotItTap; onTapped: root.close() }
        }
    }
}
