import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrelink.Controls
import Kestrelink.SettingsScreen
import Kestrelink.Updates

// The update on offer and its download, verification and install. It follows the updater and
// closes only through "Later" (absent for a mandatory update; Esc is the same) or when the
// application exits to install; a click outside does nothing.
AppDialog {
    id: dialog
    objectName: "updateDialog"
    readonly property alias model: texts
    title: texts.title
    width: Math.min(420 + leftPadding + rightPadding, parent ? parent.width - 48 : 468)
    closePolicy: texts.showsLater ? T.Popup.CloseOnEscape : T.Popup.NoAutoClose

    UpdateDialogModel {
        id: texts
        objectName: "updateDialogModel"
        updater: DesktopUpdater
    }

    contentItem: ColumnLayout {
        spacing: 0
        AppLabel {
            objectName: "updateSummary"
            Layout.fillWidth: true
            text: texts.summary
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        AppLabel {
            objectName: "updateNotes"
            Layout.fillWidth: true
            Layout.topMargin: 12
            visible: text !== ""
            text: texts.notes
            style: AppTypography.small
            color: AppTheme.colors.textSecondary
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        AppProgressBar {
            objectName: "updateProgress"
            Layout.fillWidth: true
            Layout.topMargin: 16
            visible: texts.showsProgress
            indeterminate: texts.indeterminate
            value: texts.progress
        }
        AppLabel {
            objectName: "updateDetail"
            Layout.fillWidth: true
            Layout.topMargin: texts.showsProgress ? 8 : 16
            text: texts.detail
            style: AppTypography.small
            color: texts.detailIsError ? AppTheme.colors.danger : AppTheme.colors.textSecondary
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
    }
    footer: Item {
        implicitHeight: 64
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            AppButton {
                objectName: "updateLater"
                visible: texts.showsLater
                variant: "text"
                text: qsTr("Later", "button: close the update dialog without updating")
                onClicked: dialog.close()
            }
            AppButton {
                objectName: "updateMainAction"
                variant: texts.mainActionFilled ? "filled" : "text"
                text: texts.mainAction
                enabled: texts.mainActionEnabled
                onClicked: texts.activateMainAction()
            }
        }
    }
}
