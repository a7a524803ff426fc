import QtQuick
import Kiosk

// What shows above every route and belongs to none: the print notice, the offline overlay, the
// online notice and the error bar.
Item {
    SnackBar {
        objectName: "printNotice"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 24 }
        text: PrintNotice.text
        shown: PrintNotice.shown
    }

    OfflineOverlay {
        anchors.fill: parent
        visible: ErrorHandlerState.offlineOverlayVisible
    }

    OnlineNotice {
        anchors.fill: parent
        visible: ErrorHandlerState.onlineNoticeVisible
    }

    ErrorBar {
        visible: ErrorHandlerState.errorBarVisible
        text: ErrorHandlerState.errorBarText
    }
}
