import QtQuick
import Kiosk
import QtQuick.Shapes

// A line icon drawn from path data on a 24 x 24 grid, in any colour and size.
Item {
    id: icon
    property string path
    property color color: Theme.white
    property real strokeWidth: 2
    property bool filled: false
    property real size: 24

    width: size
    height: size

    Shape {
        anchors.centerIn: parent
        width: 24
        height: 24
        scale: icon.size / 24
        antialiasing: true
        // Drawn at twice the shown size and multisampled, so scaled icons stay crisp and smooth. The
        // software renderer draws shapes smooth and crisp by itself: a layer there only adds a
        // picture per icon and its scaled copy.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        layer.smooth: true
        layer.textureSize: Qt.size(Math.ceil(icon.size * 2), Math.ceil(icon.size * 2))

        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.strokeWidth
            fillColor: icon.filled ? icon.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon.path }
        }
    }
}
