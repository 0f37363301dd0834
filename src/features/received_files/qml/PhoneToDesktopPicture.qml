import QtQuick
import QtQuick.Shapes

// A phone sending to a monitor, drawn as vector paths: crisp at any scale, and redrawn only when
// its colour changes.
Item {
    id: picture
    property color color
    readonly property color line: Qt.rgba(color.r, color.g, color.b, 0.55)
    readonly property color fill: Qt.rgba(color.r, color.g, color.b, 0.08)
    implicitWidth: 160
    implicitHeight: 96
    readonly property real w: width
    readonly property real h: height

    Rectangle { // the phone
        x: 8; y: 18; width: 36; height: 60; radius: 8
        color: picture.fill
        border.width: 2
        border.color: picture.line
    }
    Rectangle { // the monitor
        x: picture.w - 78; y: 20; width: 70; height: 46; radius: 6
        color: picture.fill
        border.width: 2
        border.color: picture.line
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: 2
            strokeColor: picture.line
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathMove { x: 18; y: 70 }
            PathLine { x: 34; y: 70 }
            PathMove { x: picture.w - 52; y: 70 }
            PathLine { x: picture.w - 34; y: 70 }
            PathMove { x: picture.w - 68; y: 78 }
            PathLine { x: picture.w - 18; y: 78 }
            PathMove { x: 52; y: picture.h / 2 }
            PathLine { x: picture.w - 88; y: picture.h / 2 }
        }
    }
    Repeater {
        model: [60, 78, 96]
        // Each dot reads the picture by its id: Qt 6.4's qmllint finds no id outside a Component
        // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
        // qmllint disable unqualified
        Rectangle {
            required property real modelData
            x: modelData - 2.2
            y: picture.h / 2 - 10 - 2.2
            width: 4.4
            height: 4.4
            radius: 2.2
            color: picture.color
        }
        // qmllint enable unqualified
    }
}
