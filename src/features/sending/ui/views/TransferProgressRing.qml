import QtQuick
import Kestrelink.Controls
import Kestrelink.SendFiles

// A 168 square ring with the percentage and the bytes in its middle.
Item {
    id: ring
    property real progress
    property int percent
    property string bytesText
    implicitWidth: 168
    implicitHeight: 168
    Accessible.role: Accessible.ProgressBar
    Accessible.name: percent + "%"

    ProgressRingPainter {
        anchors.fill: parent
        progress: ring.progress
        trackColor: AppTheme.colors.primaryTint
        arcColor: AppTheme.colors.primary
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 2
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            radius: 8
            color: AppTheme.colors.primaryTint
            AppIcon { anchors.centerIn: parent; name: "north_east"; size: 18; color: AppTheme.colors.primary }
        }
        AppLabel {
            objectName: "ringPercent"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ring.percent + "%"
            style: AppTypography.headlineMedium
            weight: 800
        }
        AppLabel {
            objectName: "ringBytes"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ring.bytesText
            font.pixelSize: 11
            color: AppTheme.colors.textSecondary
            wrapMode: Text.WordWrap
            maximumLineCount: 2
        }
    }
}
