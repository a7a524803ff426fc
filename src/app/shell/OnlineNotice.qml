import QtQuick
import Kiosk

// The notice shown for 4 s when the network returns; it takes no touches.
Item {
    objectName: "onlineNotice"

    StatusPanel {
        icon: "icons/wifi.svg"
        title: "Internet Connection Restored"
        firstLine: "The kiosk is back online."
        secondLine: "You can now continue using the system."
        accent: Theme.green700
        boxColor: Theme.green100
    }
}
