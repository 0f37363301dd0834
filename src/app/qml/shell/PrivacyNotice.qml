import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// The sidebar's small privacy box.
Rectangle {
    id: notice
    signal learnMore()
    color: AppTheme.colors.surface
    radius: 10
    border.width: 1
    border.color: AppTheme.colors.border
    implicitHeight: column.implicitHeight + 20
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 4
        RowLayout {
            spacing: 8
            AppIcon {
                name: "shield"
                size: 18
                color: AppTheme.colors.primary
                Layout.alignment: Qt.AlignTop
            }
            AppLabel {
                Layout.fillWidth: true
                text: qsTr("Files stay on your network. Nothing uploads to the cloud.")
                style: AppTypography.small
                color: AppTheme.colors.textSecondary
                wrapMode: Text.WordWrap
                lineHeight: 1.4
                elide: Text.ElideNone
            }
        }
        AppButton {
            objectName: "learnMoreButton"
            variant: "text"
            compact: true
            text: qsTr("Learn more", "button: open the privacy note")
            onClicked: notice.learnMore()
        }
    }
}
