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
        RowLayout {
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppLabel { text: qsTr("Auto-accept incoming files"); weight: 600 }
                AppLabel { text: qsTr("Skip the Accept button for paired phones."); style: AppTypography.small; color: AppTheme.colors.textMuted }
            }
            AppSwitch {
                objectName: "autoAcceptSwitch"
                text: qsTr("Auto-accept incoming files")
                checked: dialog.transfers ? dialog.transfers.autoAccept : false
                onToggled: if (dialog.transfers) dialog.transfers.chooseAutoAccept(checked)
            }
        }
        RowLayout {
            AppLabel { text: qsTr("Don't show for files under 5 MB"); weight: 600; Layout.fillWidth: true }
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
