import QtQuick
import Kestrelink

AppLabel {
    text: ScreenRules.versionLabel
    style: AppTypography.small
    color: AppTheme.colors.textMuted
}
