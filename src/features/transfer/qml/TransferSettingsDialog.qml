import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls
import Kestrelink.Transfer

// The two transfer preferences; each switch takes effect at once.
AppDialog {
    id: dialog
    property IncomingTransfers transfers
    title: qsTr("Transfer settings")
    contentItem: ColumnLayout {
        spacing: 14
        // A row no wider than the dialog: a longer text wraps and leaves its switch inside.
        RowLayout {
            Layout.maximumWidth: parent.width
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppLabel { text: qsTr("Auto-accept incoming files"); weight: 600; Layout.fillWidth: true; wrapMode: Text.Wrap }
                AppLabel {
                    text: qsTr("Skip the Accept button for paired phones.")
                    style: AppTypography.small
                    color: AppTheme.colors.textMuted
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
            }
            AppSwitch {
                objectName: "autoAcceptSwitch"
                text: qsTr("Auto-accept incoming files")
                checked: dialog.transfers ? dialog.transfers.autoAccept : false
                onToggled: if (dialog.transfers) dialog.transfers.chooseAutoAccept(checked)
            }
        }
        RowLayout {
            Layout.maximumWidth: parent.width
            AppLabel { text: qsTr("Don't show for files under 5 MB"); weight: 600; Layout.fillWidth: true; wrapMode: Text.Wrap }
            AppSwitch {
                objectName: "hideSmallSwitch"
                text: qsTr("Don't show for files under 5 MB")
                checked: dialog.transfers ? dialog.transfers.hideCompleteUnder5Mb : false
                onToggled: if (dialog.transfers) dialog.transfers.chooseHideCompleteUnder5Mb(checked)
            }
        }
    }
    footer: Item {
        implicitHeight: 60
        AppButton {
            objectName: "closeSettingsButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            variant: "text"
            text: qsTr("Close", "button: close the transfer settings")
            onClicked: dialog.close()
        }
    }
}
