import QtQuick

Rectangle {
    property real diameter: 8
    width: diameter
    height: diameter
    radius: diameter / 2
}
