import QtQuick
import QtQuick.Templates as T
import Kestrelink

// An icon-only button; its tooltip is also its accessible name.
T.Button {
    id: control
    property string iconName
    property string tip
    property real iconSize: 20
    property color iconColor: enabled ? AppTheme.colors.textSecondary : AppTheme.colors.textDisabled

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: tip

    contentItem: AppIcon {
        name: control.iconName
        size: control.iconSize
        color: control.iconColor
    }
    background: Rectangle {
        radius: width / 2
        color: (control.hovered || control.visualFocus || control.down)
               ? Qt.rgba(AppTheme.colors.primary.r, AppTheme.colors.primary.g, AppTheme.colors.primary.b, 0.08)
               : "transparent"
    }
    AppToolTip {
        visible: control.hovered && control.tip !== ""
        text: control.tip
    }
}
