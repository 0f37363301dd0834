import QtQuick
import Kestrelink.Controls

AppLabel {
    text: ScreenRules.versionLabel
    style: AppTypography.small
    color: AppTheme.colors.textMuted
}
