import QtQuick
import Kiosk

// The root view: it shows the navigator's routes bottom to top and keeps a layer above them for
// the overlays and notices that belong to no route.
Item {
    id: root
    objectName: "rootView"

    Repeater {
        id: routes
        model: Navigator

        // A closed route's view stays in the window, hidden, until its loader goes on a later turn:
        // the tap that closed it is still being delivered, and a handler in it that also took the
        // press would otherwise end that press outside any window (Qt 6.4 warns of it).
        onItemRemoved: (index, route) => {
            if (route.item) {
                route.item.visible = false
                route.item.parent = root
            }
        }

        delegate: Loader {
            id: routeLoader
            required property int index
            required property int routeId
            required property string routeName
            required property url source
            required property var routeProperties
            required property int fadeMs
            required property int slideInMs
            required property bool covered
            required property int kind

            objectName: "route:" + (routeName.length > 0 ? routeName : "Unknown")
            width: root.width
            height: root.height
            z: index
            visible: !covered
            // Only the top route takes touches: a second tap that lands before the route it opened
            // shows (a quick double tap) finds its screen covered and does nothing. A screen that
            // fades in takes them once it is there, so that second tap never presses what the new
            // screen shows under the finger; a sheet takes them at once.
            enabled: index === Navigator.depth - 1 && (kind !== Navigator.Screen || !fadeIn.running)
            opacity: fadeMs > 0 ? 0 : 1
            // Fractions of the width from the place the route slides in to.
            property real slideOffset: slideInMs > 0 ? 1 : 0
            transform: Translate { x: routeLoader.slideOffset * routeLoader.width }

            Component.onCompleted: {
                const properties = Object.assign({ routeId: routeId }, routeProperties)
                setSource(source, properties)
                if (fadeMs > 0)
                    fadeIn.start()
                if (slideInMs > 0)
                    slideIn.start()
            }

            NumberAnimation {
                id: fadeIn
                target: routeLoader
                property: "opacity"
                to: 1
                duration: routeLoader.fadeMs
            }

            NumberAnimation {
                id: slideIn
                target: routeLoader
                property: "slideOffset"
                to: 0
                duration: routeLoader.slideInMs
                easing.type: Easing.OutCubic
            }
        }
    }

    // Made once the first screen has drawn: their texts would start the system's font
    // configuration, and the print notice's icon Qt Quick Shapes, before the splash, which shows
    // neither, could draw.
    property bool firstFrameDrawn: false

    Connections {
        target: root.Window.window
        enabled: !root.firstFrameDrawn
        function onFrameSwapped() { Qt.callLater(() => root.firstFrameDrawn = true) }
    }

    Loader {
        id: overlayLayer
        objectName: "overlayLayer"
        anchors.fill: parent
        z: 10000
        active: root.firstFrameDrawn

        // From its own file, so that even the types it shows load only then.
        source: "OverlayLayer.qml"
    }

    Component.onCompleted: Navigator.attach()
}
