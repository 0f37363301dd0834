import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// One queued file: its type icon, name and status, size and type (with what was sent while its
// progress shows), a progress bar, and a remove button.
Item {
    id: row
    property string fileName
    property string iconSource
    property string statusText
    property string statusIconName
    property string statusRole
    property string detailText
    property bool progressShown
    property real progressValue
    property bool progressPaused
    property bool removable
    signal remove()
    readonly property color statusColor: AppTheme.colors[statusRole] || AppTheme.colors.textSecondary
    implicitHeight: layout.implicitHeight + 8
    Accessible.name: fileName + ", " + statusText

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        FileGlyph { source: row.iconSource; Layout.alignment: Qt.AlignTop }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                AppLabel {
                    objectName: "fileRowName"
                    Layout.fillWidth: true
                    text: row.fileName
                    weight: 700
                }
                AppIcon { name: row.statusIconName; size: 16; color: row.statusColor }
                AppLabel {
                    objectName: "fileRowStatus"
                    text: row.statusText
                    weight: 700
                    color: row.statusColor
                }
            }
            AppLabel {
                objectName: "fileRowDetail"
                Layout.fillWidth: true
                text: row.detailText
                style: AppTypography.small
                color: AppTheme.colors.textMuted
            }
            AppProgressBar {
                objectName: "fileRowProgress"
                visible: row.progressShown
                Layout.fillWidth: true
                from: 0
                to: 1
                value: row.progressValue
                barColor: row.progressPaused ? AppTheme.colors.warning : AppTheme.colors.primary
            }
        }
        AppIconButton {
            objectName: "fileRowRemove"
            implicitWidth: 28
            implicitHeight: 28
            iconSize: 18
            iconName: "close"
            tip: qsTr("Remove", "tooltip: take the file off the list to send")
            enabled: row.removable
            onClicked: row.remove()
        }
    }
}
