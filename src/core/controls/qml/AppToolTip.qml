import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

T.ToolTip {
    id: control
    delay: 400
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: parent ? parent.height + 4 : 0
    padding: 8
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    contentItem: Text {
        text: control.text
        font: AppTypography.small
        color: AppTheme.dark ? AppTheme.colors.textPrimary : AppTheme.colors.surface
    }
    background: Rectangle {
        radius: 8
        color: AppTheme.dark ? "#262626" : AppTheme.colors.textPrimary
        border.width: AppTheme.dark ? 1 : 0
        border.color: AppTheme.colors.border
    }
}
