import QtQuick
import QtQuick.Shapes

// A line icon from path data on a 24 x 24 grid, drawn sharp at any size: the shape is rendered
// into a texture of the icon's own size rather than 24 x 24 and scaled up.
Item {
    id: icon

    property string path
    property color color: "#ffffff"
    property real strokeWidth: 2
    property real size: 24

    width: size
    height: size

    Shape {
        anchors.centerIn: parent
        width: 24
        height: 24
        scale: icon.size / 24
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true
        layer.textureSize: Qt.size(Math.ceil(icon.size * 2), Math.ceil(icon.size * 2))

        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon.path }
        }
    }
}
