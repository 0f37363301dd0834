import QtQuick
import Kestrelink.Controls

// A folder and a document, with an upward arrow badge on the document: files on their way to the
// phone.
Item {
    implicitWidth: 132
    implicitHeight: 84
    Rectangle {
        x: 0
        y: 24
        width: 64
        height: 50
        radius: 10
        color: AppTheme.colors.primaryTint
        AppIcon { anchors.centerIn: parent; name: "folder"; size: 32; color: AppTheme.colors.primary }
    }
    Rectangle {
        x: 72
        y: 8
        width: 44
        height: 56
        radius: 8
        color: AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.borderStrong
        AppIcon { x: 9; y: 9; name: "description"; size: 26; color: AppTheme.colors.textSecondary }
    }
    Rectangle {
        x: 100
        y: 50
        width: 30
        height: 30
        radius: 15
        color: AppTheme.colors.accent
        border.width: 2
        border.color: AppTheme.colors.surface
        AppIcon { anchors.centerIn: parent; name: "arrow_upward"; size: 18; color: "#ffffff" }
    }
}
