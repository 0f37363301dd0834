import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// The newest received files as a small table, or its empty state.
AppCard {
    id: panel
    objectName: "recentFilesPanel"
    property var files: null
    signal viewAll()
    signal reveal(string savedPath)
    readonly property bool compact: ScreenRules.recentTableCompact(width - 2 * padding)

    ColumnLayout {
        width: panel.width - 2 * panel.padding
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            AppLabel { text: qsTr("Recent received files"); style: AppTypography.title; Layout.fillWidth: true; wrapMode: Text.WordWrap }
            AppButton {
                objectName: "viewAllButton"
                variant: "text"
                compact: true
                text: qsTr("View all", "button: open Received Files")
                onClicked: panel.viewAll()
            }
        }
        ColumnLayout {
            objectName: "recentEmpty"
            visible: (!panel.files || panel.files.count === 0)
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 6
            AppIcon { name: "share"; size: 32; color: AppTheme.colors.primary; Layout.alignment: Qt.AlignHCenter }
            AppLabel { text: qsTr("No files received yet"); style: AppTypography.title; Layout.alignment: Qt.AlignHCenter }
            AppLabel {
                text: qsTr("Send a scan from your phone and it will appear here.")
                style: AppTypography.small
                color: AppTheme.colors.textMuted
                Layout.alignment: Qt.AlignHCenter
            }
        }
        ReceivedFileRow {
            visible: (panel.files && panel.files.count > 0)
            header: true
            compact: panel.compact
            Layout.fillWidth: true
        }
        Repeater {
            model: panel.files
            // The delegate reads the panel by its id: Qt 6.4's qmllint finds no id outside a Component
            // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
            // qmllint disable unqualified
            delegate: ColumnLayout {
                id: entry
                required property var file
                required property int index
                Layout.fillWidth: true
                spacing: 0
                Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.colors.border }
                ReceivedFileRow {
                    objectName: "recentRow_" + entry.index
                    Layout.fillWidth: true
                    file: entry.file
                    compact: panel.compact
                    onReveal: panel.reveal(entry.file.savedPath)
                }
            }
            // qmllint enable unqualified
        }
    }
}
