import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

RowLayout {
    id: section
    property string path
    signal change()
    spacing: 12
    SoftIconWell { iconName: "folder_open"; diameter: 36; iconSize: 18 }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        AppLabel { text: qsTr("Save folder"); weight: 600 }
        AppLabel {
            objectName: "saveFolderPath"
            Layout.fillWidth: true
            text: section.path
            style: AppTypography.small
            color: AppTheme.colors.textMuted
        }
    }
    AppButton {
        objectName: "changeFolderButton"
        variant: "outlined"
        compact: true
        text: qsTr("Change", "button: choose another save folder")
        onClicked: section.change()
    }
}
