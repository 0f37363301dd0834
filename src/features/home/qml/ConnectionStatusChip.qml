import QtQuick
import Kestrelink.Controls

// A dot and a label for the connection state; the label is announced when it changes.
Rectangle {
    id: chip
    objectName: "statusChip"
    property string connectionState: "disconnected"
    property string label: ""
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 28
    radius: 14
    color: AppTheme.colors.surfaceMuted
    border.width: 1
    border.color: AppTheme.colors.border
    Accessible.role: Accessible.StatusBar
    Accessible.name: label
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        StatusDot {
            anchors.verticalCenter: parent.verticalCenter
            color: chip.connectionState === "connected" ? AppTheme.colors.success
                 : chip.connectionState === "connecting" ? AppTheme.colors.info
                 : chip.connectionState === "error" ? AppTheme.colors.danger
                 : AppTheme.colors.textDisabled
        }
        AppLabel {
            objectName: "statusChipLabel"
            text: chip.label
            style: AppTypography.small
            color: AppTheme.colors.textSecondary
        }
    }
}
