import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// "Phone:" with a dot and "Connected · {name}" or "Not connected · {name}", in a rounded pill.
Rectangle {
    id: pill
    property string text
    property color dotColor
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 36
    radius: height / 2
    color: AppTheme.colors.surface
    border.width: 1
    border.color: AppTheme.colors.border
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Phone: %1").arg(text)
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 6
        AppIcon { name: "smartphone"; size: 18; color: AppTheme.colors.textSecondary }
        AppLabel { text: qsTr("Phone:"); color: AppTheme.colors.textSecondary }
        StatusDot { color: pill.dotColor }
        AppLabel {
            objectName: "phonePillText"
            Layout.fillWidth: true
            text: pill.text
            weight: 600
        }
    }
}
