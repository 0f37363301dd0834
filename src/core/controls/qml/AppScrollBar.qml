import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

// A thin scroll bar that shows only when there is something to scroll; it widens under the pointer.
T.ScrollBar {
    id: control
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    padding: 2
    minimumSize: 0.08
    policy: T.ScrollBar.AsNeeded
    visible: policy === T.ScrollBar.AlwaysOn || size < 1.0

    contentItem: Rectangle {
        implicitWidth: control.hovered || control.pressed ? 8 : 6
        implicitHeight: implicitWidth
        radius: width / 2
        color: control.pressed ? AppTheme.colors.textMuted : AppTheme.colors.borderStrong
        opacity: control.active || control.hovered ? 1.0 : 0.7
    }
}
