import QtQuick
import Kestrelink.Controls

// A clickable column title with its sort icon.
HoverSurface {
    id: title
    property string text
    property string iconName
    signal clicked()
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 28
    onTapped: title.clicked()
    Accessible.name: text
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        AppLabel {
            id: label
            text: title.text
            style: AppTypography.small
            weight: Font.DemiBold
            color: title.hovered ? AppTheme.colors.textPrimary : AppTheme.colors.textMuted
        }
        AppIcon {
            objectName: title.objectName + "Icon"
            name: title.iconName
            size: 16
            color: AppTheme.colors.textMuted
        }
    }
}
