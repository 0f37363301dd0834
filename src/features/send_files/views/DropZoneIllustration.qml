import QtQuick
import Kestrelink

// A document and a folder, with an upward arrow badge: files on their way to the phone.
Item {
    implicitWidth: 112
    implicitHeight: 84
    Rectangle {
        x: 8
        y: 22
        width: 64
        height: 50
        radius: 10
        color: AppTheme.colors.primaryTint
        AppIcon { anchors.centerIn: parent; name: "folder"; size: 34; color: AppTheme.colors.primary }
    }
    Rectangle {
        x: 46
        y: 6
        width: 44
        height: 56
        radius: 8
        color: AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.borderStrong
        AppIcon { anchors.centerIn: parent; name: "description"; size: 26; color: AppTheme.colors.textSecondary }
    }
    Rectangle {
        x: 76
        y: 46
        width: 30
        height: 30
        radius: 15
        color: AppTheme.colors.accent
        border.width: 2
        border.color: AppTheme.colors.surface
        AppIcon { anchors.centerIn: parent; name: "arrow_upward"; size: 18; color: "#ffffff" }
    }
}
