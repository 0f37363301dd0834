import QtQuick
import Kestrelink.Controls

HoverSurface {
    id: item
    property string iconName
    property string label
    property bool selected: false
    implicitHeight: 44
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: item.selected ? AppTheme.colors.primarySoft
             : item.focused ? AppTheme.colors.primarySoft
             : item.hovered ? Qt.rgba(AppTheme.colors.primarySoft.r, AppTheme.colors.primarySoft.g, AppTheme.colors.primarySoft.b, 0.7)
             : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
    }
    Rectangle {
        visible: item.selected
        x: 0
        y: 8
        width: 3
        height: parent.height - 16
        radius: 2
        color: AppTheme.colors.primary
    }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: item.iconName
            size: 20
            color: item.selected ? AppTheme.colors.primary : AppTheme.colors.textSecondary
        }
        AppLabel {
            width: parent.width - 40
            // A longer name takes a second line rather than lose its end.
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            text: item.label
            weight: item.selected ? 600 : 500
            color: item.selected ? AppTheme.colors.primary : AppTheme.colors.textPrimary
        }
    }
    AppToolTip {
        visible: item.hovered
        delay: 700
        text: item.label
    }
}
