import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// A small label 4 above its field; the field follows as the child, with Layout.fillWidth.
ColumnLayout {
    id: labelled
    property string label
    // The label's own width, for a row that puts fields side by side only when their labels fit.
    readonly property real labelWidth: labelText.implicitWidth
    spacing: 4
    AppLabel {
        id: labelText
        text: labelled.label
        style: AppTypography.small
        weight: 600
        color: AppTheme.colors.textSecondary
    }
}
