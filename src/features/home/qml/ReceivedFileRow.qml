import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls
import Kestrelink.Transfer

// One row of the recent files table, or (with `header`) the column titles. Compact rows show only
// Name, Received, Status and the actions.
HoverSurface {
    id: row
    property var file
    property bool header: false
    property bool compact: false
    signal reveal()
    implicitHeight: header ? 28 : 48
    activeFocusOnTab: !header
    enabled: true
    Accessible.name: header ? "" : (file ? file.name : "")
    onTapped: if (!header) row.reveal()

    Rectangle {
        anchors.fill: parent
        radius: 8
        visible: !row.header && (row.hovered || row.focused)
        color: Qt.rgba(AppTheme.colors.surfaceMuted.r, AppTheme.colors.surfaceMuted.g, AppTheme.colors.surfaceMuted.b, 0.7)
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 3
            spacing: 8
            Image {
                visible: !row.header
                source: row.file ? TransferScreenRules.fileIcon(row.file.name) : ""
                sourceSize.width: 20
                sourceSize.height: 20
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            AppLabel {
                Layout.fillWidth: true
                text: row.header ? qsTr("Name", "recent files column: the file's name") : row.file.name
                font: row.header ? AppTypography.small : AppTypography.body
                weight: row.header ? 600 : 500
            }
        }
        Cell { header: row.header; visible: !row.compact; flex: 1; text: row.header ? qsTr("Type", "recent files column: the kind of file") : TransferScreenRules.shortTypeLabel(row.file.name) }
        Cell { header: row.header; visible: !row.compact; flex: 1; text: row.header ? qsTr("Size", "recent files column: the file's size") : ScreenRules.fileSize(row.file.sizeBytes) }
        Cell { header: row.header; visible: !row.compact; flex: 2; text: row.header ? qsTr("From", "recent files column: the phone it came from") : row.file.sourceDevice }
        Cell { header: row.header; flex: 2; text: row.header ? qsTr("Received", "recent files column: when it arrived") : ScreenRules.receivedTimestamp(row.file.receivedAt) }
        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            implicitHeight: 20
            AppLabel {
                visible: row.header
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Status", "recent files column: how the transfer ended")
                style: AppTypography.small
                weight: 600
                color: AppTheme.colors.textMuted
            }
            Row {
                visible: !row.header
                spacing: 4
                anchors.verticalCenter: parent.verticalCenter
                AppIcon { name: "check_circle_outline"; size: 16; color: AppTheme.colors.success }
                AppLabel {
                    // Only the icon where the word does not fit whole.
                    visible: !ScreenRules.statusCellIconOnly(parent.parent.width) && implicitWidth <= parent.parent.width - 20
                    text: qsTr("Completed", "recent files status: the file arrived whole")
                    weight: 600
                    color: AppTheme.colors.success
                    width: Math.max(0, parent.parent.width - 20)
                }
            }
        }
        Row {
            Layout.preferredWidth: 64
            Layout.minimumWidth: 64
            layoutDirection: Qt.RightToLeft
            visible: true
            opacity: row.header ? 0 : 1
            AppIconButton {
                width: 32
                height: 32
                iconName: "more_vert"
                iconSize: 18
                tip: qsTr("More actions")
                accessibleName: qsTr("More actions %1").arg(row.file ? row.file.name : "")
                enabled: false
            }
            AppIconButton {
                objectName: "showInFolder"
                width: 32
                height: 32
                iconName: "folder_open"
                iconSize: 18
                tip: qsTr("Show in folder")
                accessibleName: qsTr("Show in folder %1").arg(row.file ? row.file.name : "")
                enabled: !row.header
                onClicked: row.reveal()
            }
        }
    }

    component Cell: AppLabel {
        required property bool header
        property int flex: 1
        Layout.fillWidth: true
        Layout.preferredWidth: flex
        style: AppTypography.small
        weight: header ? 600 : 400
        color: header ? AppTheme.colors.textMuted : AppTheme.colors.textSecondary
    }
}
