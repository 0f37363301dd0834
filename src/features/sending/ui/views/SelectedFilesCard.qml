import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import Kestrelink.Controls

// The queue: "Files", the count and total size, "Add" (not while sending), and a row per file.
AppCard {
    id: card
    property var page
    property var files
    signal add()
    signal remove(string path)
    // The card takes the height its layout gives it; its list scrolls inside.
    implicitWidth: 320
    implicitHeight: 220

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            AppLabel { text: qsTr("Files", "title of the list of files to send"); style: AppTypography.titleSmall; weight: 800 }
            AppLabel {
                objectName: "filesSummary"
                Layout.fillWidth: true
                text: card.page.filesSummary
                style: AppTypography.small
                color: AppTheme.colors.textMuted
                weight: 600
            }
            AppButton {
                objectName: "addFilesButton"
                visible: !card.page.sending
                variant: "text"
                iconName: "add"
                text: qsTr("Add", "button: add files to the list to send")
                onClicked: card.add()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.colors.border }
        ListView {
            id: list
            objectName: "sendFileList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 64
            clip: true
            spacing: 8
            model: card.files
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Controls.ScrollBar {}
            // The delegate reads the card by its id: Qt 6.4's qmllint finds no id outside a Component
            // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
            // qmllint disable unqualified
            delegate: FileRow {
                required property string path
                required property string name
                required property string icon
                required property string statusLabel
                required property string statusIcon
                required property string statusColor
                required property string detail
                required property bool showsProgress
                required property real fraction
                required property bool paused
                width: ListView.view.width
                fileName: name
                iconSource: icon
                statusText: statusLabel
                statusIconName: statusIcon
                statusRole: statusColor
                detailText: detail
                progressShown: showsProgress
                progressValue: fraction
                progressPaused: paused
                removable: !card.page.sending
                onRemove: card.remove(path)
            }
            // qmllint enable unqualified
        }
    }
}
