import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// One privacy fact: an icon, then a title above its explanation.
RowLayout {
    id: fact
    property string iconName
    property string title
    property string text
    spacing: 10
    AppIcon {
        name: fact.iconName
        size: 18
        color: AppTheme.colors.primary
        Layout.alignment: Qt.AlignTop
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        AppLabel {
            Layout.fillWidth: true
            text: fact.title
            weight: 600
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        AppLabel {
            Layout.fillWidth: true
            text: fact.text
            style: AppTypography.small
            color: AppTheme.colors.textMuted
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
    }
}
