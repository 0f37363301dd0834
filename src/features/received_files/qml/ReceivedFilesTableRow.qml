import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// One row of the received files table, or (with `header`) its column titles. Name, Type, Size,
// Received and From share the width 4 : 2 : 2 : 3 : 2 after the fixed preview and actions.
HoverSurface {
    id: row
    property bool header: false
    property string nameSortIcon
    property string receivedSortIcon
    // The row's entry, from the model's roles.
    property int index: -1
    property string fileId
    property string name
    property bool isNew
    property bool isFavorite
    property string typeIcon
    property string typeLabel
    property string sizeText
    property string receivedText
    property string sourceDevice
    property url preview
    signal nameClicked()
    signal receivedClicked()
    signal open(string id)
    signal reveal(string id)
    signal toggleFavorite(string id)
    signal remove(string id, string name)

    objectName: header ? "tableHeader" : "receivedRow_" + index
    implicitHeight: header ? 40 : 68
    activeFocusOnTab: !header
    Accessible.name: header ? "" : name
    onTapped: if (!header) row.open(row.fileId)

    readonly property real unit: Math.max(0, (width - 16 - 64 - 120 - 5 * 12)) / 13

    Rectangle {
        anchors.fill: parent
        visible: !row.header && (row.hovered || row.focused)
        color: Qt.rgba(AppTheme.colors.surfaceMuted.r, AppTheme.colors.surfaceMuted.g, AppTheme.colors.surfaceMuted.b, 0.7)
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        visible: !row.header
        color: AppTheme.colors.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        spacing: 12

        // Preview: the picture cropped to the square, else the type icon.
        Item {
            Layout.preferredWidth: 52
            Layout.fillHeight: true
            AppLabel {
                visible: row.header
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Preview", "column title: the file's picture")
                style: AppTypography.small
                color: AppTheme.colors.textMuted
            }
            Rectangle {
                objectName: "previewThumb"
                visible: !row.header
                width: 48
                height: 48
                radius: 10
                anchors.verticalCenter: parent.verticalCenter
                color: AppTheme.colors.surfaceMuted
                clip: true
                Image {
                    id: picture
                    objectName: "previewPicture"
                    anchors.fill: parent
                    source: row.header ? "" : row.preview
                    // Decoded off the UI thread, at the size shown in device pixels (a file's
                    // picture is not scaled for the screen by itself), so drawing it scales nothing.
                    asynchronous: true
                    sourceSize.width: width * Screen.devicePixelRatio
                    sourceSize.height: height * Screen.devicePixelRatio
                    fillMode: Image.PreserveAspectCrop
                    visible: status === Image.Ready
                }
                Image {
                    objectName: "previewIcon"
                    anchors.centerIn: parent
                    visible: picture.status !== Image.Ready
                    source: row.header ? "" : row.typeIcon
                    sourceSize.width: 40
                    sourceSize.height: 40
                }
            }
        }

        // Name, the "New" pill and the star.
        RowLayout {
            Layout.preferredWidth: 4 * row.unit
            Layout.maximumWidth: 4 * row.unit
            spacing: 6
            HeaderTitle {
                visible: row.header
                text: qsTr("Name", "column title")
                iconName: row.nameSortIcon
                objectName: "nameHeader"
                onClicked: row.nameClicked()
                Layout.fillWidth: true
            }
            ColumnLayout {
                visible: !row.header
                Layout.fillWidth: true
                spacing: 4
                AppLabel { text: row.name; weight: Font.Bold; Layout.fillWidth: true }
                Rectangle {
                    objectName: "newPill"
                    visible: row.isNew
                    implicitWidth: newText.implicitWidth + 14
                    implicitHeight: 18
                    radius: 9
                    color: AppTheme.colors.primarySoft
                    AppLabel {
                        id: newText
                        anchors.centerIn: parent
                        text: qsTr("New", "pill on a file not opened yet")
                        style: AppTypography.small
                        color: AppTheme.colors.primaryStrong
                    }
                }
            }
            AppIconButton {
                objectName: "starButton"
                visible: !row.header
                iconName: row.isFavorite ? "star" : "star_border"
                iconColor: row.isFavorite ? AppTheme.colors.accent : AppTheme.colors.textSecondary
                tip: row.isFavorite ? qsTr("Remove favorite") : qsTr("Add favorite")
                accessibleName: row.isFavorite ? qsTr("Remove favorite %1").arg(row.name)
                                               : qsTr("Add favorite %1").arg(row.name)
                onClicked: row.toggleFavorite(row.fileId)
            }
        }

        // Type
        RowLayout {
            Layout.preferredWidth: 2 * row.unit
            Layout.maximumWidth: 2 * row.unit
            spacing: 6
            Image {
                visible: !row.header
                source: row.header ? "" : row.typeIcon
                sourceSize.width: 16
                sourceSize.height: 16
            }
            AppLabel {
                Layout.fillWidth: true
                text: row.header ? qsTr("Type", "column title") : row.typeLabel
                style: row.header ? AppTypography.small : AppTypography.body
                color: row.header ? AppTheme.colors.textMuted : AppTheme.colors.textSecondary
            }
        }
        AppLabel {
            Layout.preferredWidth: 2 * row.unit
            Layout.maximumWidth: 2 * row.unit
            text: row.header ? qsTr("Size", "column title") : row.sizeText
            style: row.header ? AppTypography.small : AppTypography.body
            color: row.header ? AppTheme.colors.textMuted : AppTheme.colors.textSecondary
        }
        Item {
            Layout.preferredWidth: 3 * row.unit
            Layout.maximumWidth: 3 * row.unit
            Layout.fillHeight: true
            HeaderTitle {
                visible: row.header
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                text: qsTr("Received", "column title: when the file arrived")
                iconName: row.receivedSortIcon
                objectName: "receivedHeader"
                onClicked: row.receivedClicked()
            }
            AppLabel {
                visible: !row.header
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                text: row.receivedText
                color: AppTheme.colors.textSecondary
            }
        }
        RowLayout {
            Layout.preferredWidth: 2 * row.unit
            Layout.maximumWidth: 2 * row.unit
            spacing: 6
            Item {
                visible: !row.header
                implicitWidth: 18
                implicitHeight: 18
                AppIcon { name: "smartphone"; size: 18; color: AppTheme.colors.textSecondary }
                StatusDot { x: 12; y: 12; color: AppTheme.colors.success }
            }
            AppLabel {
                Layout.fillWidth: true
                text: row.header ? qsTr("From", "column title: the phone that sent the file") : row.sourceDevice
                style: row.header ? AppTypography.small : AppTypography.body
                color: row.header ? AppTheme.colors.textMuted : AppTheme.colors.textSecondary
            }
        }
        // Actions
        Row {
            Layout.preferredWidth: 120
            spacing: 0
            visible: !row.header
            AppIconButton {
                objectName: "openButton"
                iconName: "open_in_new"
                tip: qsTr("Open", "tooltip: open the received file")
                accessibleName: qsTr("Open %1").arg(row.name)
                iconSize: 18
                onClicked: row.open(row.fileId)
            }
            AppIconButton {
                objectName: "showInFolderButton"
                iconName: "folder_open"
                tip: qsTr("Show in folder")
                accessibleName: qsTr("Show in folder %1").arg(row.name)
                iconSize: 18
                onClicked: row.reveal(row.fileId)
            }
            AppIconButton {
                objectName: "deleteButton"
                iconName: "delete"
                tip: qsTr("Delete", "tooltip: delete the received file")
                accessibleName: qsTr("Delete %1").arg(row.name)
                iconSize: 18
                iconColor: AppTheme.colors.danger
                onClicked: row.remove(row.fileId, row.name)
            }
        }
        Item { Layout.preferredWidth: row.header ? 120 : 0 }
    }
}
