import QtQuick
import Kestrelink.Controls

// A circle of `primarySoft` with an icon in `primary` on its centre.
Rectangle {
    property string iconName
    property real diameter: 34
    property real iconSize: 17
    width: diameter
    height: diameter
    radius: diameter / 2
    color: AppTheme.colors.primarySoft
    AppIcon {
        anchors.centerIn: parent
        name: parent.iconName
        size: parent.iconSize
        color: AppTheme.colors.primary
    }
}
