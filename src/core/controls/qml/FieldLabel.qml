import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// A small label 4 above its field; the field follows as the child, with Layout.fillWidth.
ColumnLayout {
    id: labelled
    property string label
    spacing: 4
    AppLabel {
        text: labelled.label
        style: AppTypography.small
        weight: 600
        color: AppTheme.colors.textSecondary
    }
}
