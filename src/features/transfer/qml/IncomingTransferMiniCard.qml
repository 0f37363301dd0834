import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls
import Kestrelink.Transfer

// The minimised transfer: a card at the bottom of the window; a tap brings the window back.
Rectangle {
    id: card
    objectName: "miniCard"
    property var transfer
    property IncomingTransfers transfers
    readonly property var t: TransferScreenRules.incomingTransfer(transfer)
    readonly property bool awaiting: t.phase === "awaitingAccept"
    readonly property bool paused: t.phase === "paused"

    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: AppTheme.colors.surface
    border.width: 1
    border.color: AppTheme.colors.border

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (card.transfers) card.transfers.expand()
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Item {
                implicitWidth: 44
                implicitHeight: 44
                Image { anchors.fill: parent; source: card.t.fileIcon; sourceSize.width: 44; sourceSize.height: 44 }
                Rectangle {
                    objectName: "pauseBadge"
                    visible: card.paused
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    width: 18
                    height: 18
                    radius: 9
                    color: AppTheme.colors.warning
                    AppIcon { anchors.centerIn: parent; name: "pause"; size: 12; color: "white" }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppLabel { text: card.t.fileName; weight: 600; Layout.fillWidth: true }
                AppLabel {
                    objectName: "miniStatusLine"
                    text: card.t.miniStatusLine
                    style: AppTypography.small
                    color: AppTheme.colors.textSecondary
                    Layout.fillWidth: true
                }
            }
            AppLabel {
                visible: !card.awaiting
                text: card.t.percentText
                weight: 600
                color: card.paused ? AppTheme.colors.warning : AppTheme.colors.textPrimary
            }
            AppIconButton {
                objectName: "expandButton"
                iconName: "open_in_full"
                tip: qsTr("Expand", "tooltip: bring back the transfer window")
                onClicked: if (card.transfers) card.transfers.expand()
            }
            AppIconButton {
                objectName: "miniCloseButton"
                iconName: "close"
                tip: card.t.miniCloseTooltip
                onClicked: if (card.transfers) card.transfers.decline()
            }
        }
        AppProgressBar {
            Layout.fillWidth: true
            implicitHeight: 4
            indeterminate: card.awaiting
            value: card.t.barValue
            barColor: card.paused ? AppTheme.colors.warning : AppTheme.colors.primary
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            StatusDot { color: card.awaiting || card.paused ? AppTheme.colors.warning : AppTheme.colors.primary }
            AppLabel {
                objectName: "miniBottomLeft"
                text: card.t.miniBottomLeft
                style: AppTypography.small
                color: AppTheme.colors.textSecondary
                Layout.fillWidth: true
            }
            AppLabel { objectName: "miniBottomRight"; text: card.t.miniBottomRight; style: AppTypography.small; color: AppTheme.colors.textMuted }
            AppButton {
                objectName: "miniAcceptButton"
                visible: card.awaiting
                compact: true
                text: qsTr("Accept", "button: accept the incoming file")
                onClicked: if (card.transfers) card.transfers.accept()
            }
        }
    }
}
