import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

// An icon-only button; its tooltip is also its accessible name, unless `accessibleName` says more
// (which file a row's button acts on).
T.Button {
    id: control
    property string iconName
    property string tip
    property string accessibleName: tip
    property real iconSize: 20
    property color iconColor: enabled ? AppTheme.colors.textSecondary : AppTheme.colors.textDisabled

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: accessibleName
    // A screen reader's Press is a click (the template leaves it unhandled).
    Accessible.onPressAction: if (control.enabled) control.clicked()
    // Enter activates it as Space does.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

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
        FocusRing { shown: control.visualFocus; targetRadius: width / 2 }
    }
    // Made while the pointer is on the button: most buttons are never hovered, and a tooltip
    // is a popup with its own items.
    Loader {
        active: control.hovered && control.tip !== ""
        // The tooltip reads the button by its id: Qt 6.4's qmllint finds no id outside a Component
        // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
        // qmllint disable unqualified
        sourceComponent: AppToolTip {
            parent: control
            text: control.tip
            // Shown through its binding once made, so that it waits its delay as it would when
            // made beforehand.
            Component.onCompleted: visible = Qt.binding(() => control.hovered && control.tip !== "")
        }
    }
}
