import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

Rectangle {
    id: bar
    objectName: "statusBar"
    signal openFolder()
    signal settings()
    // The transfers in progress both ways and their combined speed, as the shell hands them in.
    property int filesInProgress: 0
    property real bytesPerSecond: 0
    readonly property bool compact: ScreenRules.statusBarCompact(width)

    implicitHeight: 44
    color: AppTheme.colors.surfaceMuted
    Rectangle { width: parent.width; height: 1; color: AppTheme.colors.border }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 8
        AppIcon { name: "upload"; size: 16; color: AppTheme.colors.textMuted }
        AppLabel {
            objectName: "filesInProgress"
            text: ScreenRules.filesInProgress(bar.filesInProgress)
            style: AppTypography.small
            color: AppTheme.colors.textSecondary
            Layout.maximumWidth: 200
        }
        Rectangle { visible: !bar.compact; width: 1; height: 16; color: AppTheme.colors.border }
        AppIcon { visible: !bar.compact; name: "download"; size: 16; color: AppTheme.colors.textMuted }
        AppLabel {
            objectName: "speed"
            visible: !bar.compact
            text: ScreenRules.transferSpeed(bar.bytesPerSecond)
            style: AppTypography.small
            color: AppTheme.colors.textSecondary
        }
        Item { Layout.fillWidth: true }
        AppIconButton {
            objectName: "openFolderIcon"
            visible: bar.compact
            iconName: "folder_open"
            tip: qsTr("Open folder", "status bar: open the save folder")
            onClicked: bar.openFolder()
        }
        AppButton {
            objectName: "openFolderButton"
            visible: !bar.compact
            variant: "outlined"
            compact: true
            iconName: "folder_open"
            text: qsTr("Open folder", "status bar: open the save folder")
            onClicked: bar.openFolder()
        }
        AppIconButton {
            objectName: "settingsButton"
            iconName: "settings"
            tip: qsTr("Settings", "status bar: go to the Settings screen")
            onClicked: bar.settings()
        }
    }
}
