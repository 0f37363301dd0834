import QtQuick
import Kestrelink.Controls

HoverSurface {
    id: navItem
    property string iconName
    property string label
    property bool selected: false
    implicitHeight: 44
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: navItem.selected ? AppTheme.colors.primarySoft
             : navItem.focused ? AppTheme.colors.primarySoft
             : navItem.hovered ? Qt.rgba(AppTheme.colors.primarySoft.r, AppTheme.colors.primarySoft.g, AppTheme.colors.primarySoft.b, 0.7)
             : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
    }
    Rectangle {
        visible: navItem.selected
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
            name: navItem.iconName
            size: 20
            color: navItem.selected ? AppTheme.colors.primary : AppTheme.colors.textSecondary
        }
        AppLabel {
            width: parent.width - 40
            // A longer name takes a second line rather than lose its end.
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            text: navItem.label
            weight: navItem.selected ? 600 : 500
            color: navItem.selected ? AppTheme.colors.primary : AppTheme.colors.textPrimary
        }
    }
    // Made while the pointer is on the item (see AppIconButton, also for why qmllint is told that the
    // tooltip reads the item by its id).
    Loader {
        active: navItem.hovered
        // qmllint disable unqualified
        sourceComponent: AppToolTip {
            parent: navItem
            delay: 700
            text: navItem.label
            // Shown through its binding once made, so that it waits its delay as it would when
            // made beforehand.
            Component.onCompleted: visible = Qt.binding(() => navItem.hovered)
        }
    }
}
