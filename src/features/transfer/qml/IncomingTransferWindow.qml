import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls
import Kestrelink.Transfer

// The incoming transfer over the whole window: a dimmed backdrop and a panel with the sender on the
// left and the offer, the completion or the cancellation on the right. Like a dialog, it takes the
// keyboard focus when it comes and keeps Tab among its own controls (those it covers are out of
// reach); Esc minimises it, or closes it once the transfer has ended; when it goes, the focus goes
// back where it was.
FocusScope {
    id: root
    objectName: "transferWindow"
    property var transfer
    property IncomingTransfers transfers
    readonly property var t: TransferScreenRules.incomingTransfer(transfer)
    readonly property bool autoAccept: transfers ? transfers.autoAccept : false
    readonly property bool hideSmall: transfers ? transfers.hideCompleteUnder5Mb : false


    FocusTrap { id: trap; scope: root }
    Component.onCompleted: trap.takeFocus()
    // Taken off the window (the transfer ended or was minimised).
    Component.onDestruction: trap.giveBackFocus()
    Keys.onEscapePressed: {
        if (!transfers)
            return
        if (t.finished)
            transfers.close()
        else
            transfers.minimize()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.28)
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: (w) => w.accepted = true }
    }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: Math.min(820, parent.width - 32)
        height: Math.min(500, parent.height - 32)
        radius: 16
        color: AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.border
        clip: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            // Title bar
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                spacing: 10
                KestrelinkMark { size: 28 }
                AppLabel {
                    objectName: "transferTitle"
                    text: root.t.title
                    style: AppTypography.title
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                }
                AppButton {
                    objectName: "transferSettingsButton"
                    variant: "text"
                    compact: true
                    iconName: "settings"
                    text: qsTr("Transfer settings")
                    onClicked: settingsDialog.open()
                }
                AppIconButton {
                    objectName: "minimizeButton"
                    visible: !root.t.finished
                    iconName: "minimize"
                    tip: qsTr("Minimize", "tooltip: minimise the transfer window to a card")
                    onClicked: if (root.transfers) root.transfers.minimize()
                }
                AppIconButton {
                    objectName: "closeTransferButton"
                    iconName: "close"
                    tip: qsTr("Close", "tooltip: close the transfer window or decline the file")
                    onClicked: {
                        if (!root.transfers)
                            return
                        if (root.t.finished)
                            root.transfers.close()
                        else
                            root.transfers.decline()
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.colors.border }
            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0
                FromPhonePane {
                    fromName: root.t.fromName
                    fromIp: root.t.fromIp
                    Layout.preferredWidth: 232
                    Layout.fillHeight: true
                }
                Rectangle { Layout.fillHeight: true; width: 1; color: AppTheme.colors.border }
                Loader {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    sourceComponent: root.t.phase === "complete" ? completePane
                                   : root.t.phase === "cancelled" ? cancelledPane : incomingPane
                }
            }
        }
    }

    component FromPhonePane: Item {
        id: pane
        required property string fromName
        required property string fromIp
        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 6
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 170
                implicitHeight: 170
                Repeater {
                    model: [46, 64, 82]
                    delegate: Rectangle {
                        required property int modelData
                        anchors.centerIn: parent
                        width: 2 * modelData
                        height: 2 * modelData
                        radius: modelData
                        color: "transparent"
                        border.width: 1.4
                        border.color: Qt.rgba(AppTheme.colors.primary.r, AppTheme.colors.primary.g, AppTheme.colors.primary.b, 0.18)
                    }
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 44
                    height: 72
                    radius: 10
                    color: AppTheme.colors.primary
                    AppIcon { anchors.centerIn: parent; name: "smartphone"; size: 28; color: "white" }
                }
            }
            AppLabel { text: qsTr("From", "label above the name of the phone that sends the file"); color: AppTheme.colors.textMuted; style: AppTypography.small; Layout.alignment: Qt.AlignHCenter }
            AppLabel {
                objectName: "fromName"
                text: pane.fromName
                weight: 700
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
            }
            AppLabel { text: pane.fromIp; style: AppTypography.small; color: AppTheme.colors.textMuted; Layout.alignment: Qt.AlignHCenter }
            Row {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                spacing: 6
                AppIcon { name: "wifi"; size: 16; color: AppTheme.colors.success }
                AppLabel { text: qsTr("Strong connection"); style: AppTypography.small; color: AppTheme.colors.textSecondary }
            }
        }
    }

    // The panes read the window by its id: Qt 6.4's qmllint finds no id outside a Component
    // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
    // qmllint disable unqualified
    Component {
        id: incomingPane
        ColumnLayout {
            id: incoming
            readonly property bool paused: root.t.phase === "paused"
            readonly property bool awaiting: root.t.phase === "awaitingAccept"
            spacing: 12
            Item { Layout.preferredHeight: 12 }
            RowLayout {
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                spacing: 12
                Image { source: root.t.fileIcon; sourceSize.width: 42; sourceSize.height: 42 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppLabel { objectName: "transferFileName"; text: root.t.fileName; weight: 700; Layout.fillWidth: true }
                    AppLabel { text: root.t.detailLine; color: AppTheme.colors.textSecondary; style: AppTypography.small }
                    AppLabel {
                        objectName: "transferProblem"
                        alert: true
                        visible: text.length > 0
                        text: root.t.problem
                        color: AppTheme.colors.danger
                        style: AppTypography.small
                        weight: 600
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }
            RowLayout {
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 8
                AppLabel { objectName: "transferStatusLine"; text: root.t.statusLine; Layout.fillWidth: true }
                AppLabel { objectName: "transferPercent"; text: root.t.percentText; weight: 600 }
            }
            AppProgressBar {
                objectName: "transferProgress"
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                value: root.t.barValue
                barColor: incoming.paused ? AppTheme.colors.warning : AppTheme.colors.primary
            }
            RowLayout {
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                AppLabel {
                    objectName: "belowBarLeft"
                    text: root.t.belowBarLeft
                    style: AppTypography.small
                    weight: incoming.paused ? 700 : 400
                    color: incoming.paused ? AppTheme.colors.warning : AppTheme.colors.textSecondary
                    Layout.fillWidth: true
                }
                AppLabel { objectName: "belowBarRight"; text: root.t.belowBarRight; style: AppTypography.small; color: AppTheme.colors.textSecondary }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 8
                implicitHeight: Math.max(44, autoAcceptNotice.implicitHeight + 8)
                radius: 10
                color: AppTheme.colors.primarySoft
                // The button goes under the line when both do not fit side by side.
                GridLayout {
                    id: autoAcceptNotice
                    readonly property bool stacked: autoAcceptLine.implicitWidth + changeInSettings.implicitWidth + 18 + 2 * columnSpacing > width
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 4
                    anchors.topMargin: stacked ? 4 : 0
                    anchors.bottomMargin: stacked ? 4 : 0
                    columns: 3
                    rowSpacing: 0
                    AppIcon { name: "info_outline"; size: 18; color: AppTheme.colors.primary; Layout.row: 0; Layout.column: 0 }
                    AppLabel {
                        id: autoAcceptLine
                        objectName: "autoAcceptLine"
                        text: root.autoAccept ? qsTr("Auto-accept is ON. Incoming files start right away.")
                                              : qsTr("Auto-accept is OFF. You'll be asked to confirm.")
                        style: AppTypography.small
                        Layout.fillWidth: true
                        Layout.row: 0
                        Layout.column: 1
                        Layout.columnSpan: autoAcceptNotice.stacked ? 2 : 1
                        wrapMode: Text.WordWrap
                    }
                    AppButton {
                        id: changeInSettings
                        objectName: "changeInSettingsButton"
                        Layout.row: autoAcceptNotice.stacked ? 1 : 0
                        Layout.column: autoAcceptNotice.stacked ? 1 : 2
                        variant: "text"
                        compact: true
                        text: qsTr("Change in settings")
                        onClicked: settingsDialog.open()
                    }
                }
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: 28
                Layout.bottomMargin: 24
                spacing: 10
                AppButton {
                    objectName: "declineButton"
                    variant: "outlined"
                    iconName: "close"
                    text: qsTr("Decline", "button: refuse the incoming file")
                    onClicked: if (root.transfers) root.transfers.decline()
                }
                AppButton {
                    objectName: "acceptButton"
                    iconName: "check"
                    text: qsTr("Accept", "button: accept the incoming file")
                    enabled: incoming.awaiting
                    onClicked: if (root.transfers) root.transfers.accept()
                }
            }
        }
    }

    Component {
        id: completePane
        ColumnLayout {
            spacing: 12
            Item { Layout.preferredHeight: 16 }
            Rectangle {
                Layout.leftMargin: 28
                width: 48
                height: 48
                radius: 24
                color: AppTheme.colors.success
                AppIcon { anchors.centerIn: parent; name: "check"; size: 28; color: "white" }
            }
            AppLabel { Layout.leftMargin: 28; text: qsTr("Transfer completed"); style: AppTypography.headlineSmall }
            AppLabel {
                objectName: "completeSummary"
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.fillWidth: true
                text: root.t.completeSummary
                color: AppTheme.colors.textSecondary
                wrapMode: Text.WordWrap
                maximumLineCount: 2
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                implicitHeight: 68
                radius: 12
                color: AppTheme.colors.surfaceMuted
                border.width: 1
                border.color: AppTheme.colors.border
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    SoftIconWell { iconName: "folder_open" }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        AppLabel { text: qsTr("Saved to", "label above the folder the file was saved in"); style: AppTypography.small; color: AppTheme.colors.textMuted }
                        AppLabel {
                            objectName: "savedLocation"
                            Layout.fillWidth: true
                            text: root.t.savedLocation
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                        }
                    }
                    AppButton {
                        objectName: "openFolderButton"
                        variant: "outlined"
                        compact: true
                        text: qsTr("Open folder", "button: open the folder the file was saved in")
                        onClicked: if (root.transfers) root.transfers.openFolder()
                    }
                }
            }
            RowLayout {
                Layout.leftMargin: 28
                spacing: 4
                AppCheckBox {
                    objectName: "hideSmallCheckBox"
                    text: qsTr("Don't show for files under 5 MB")
                    checked: root.hideSmall
                    onToggled: if (root.transfers) root.transfers.chooseHideCompleteUnder5Mb(checked)
                }
                AppIcon {
                    name: "info_outline"
                    size: 16
                    HoverHandler { id: infoHover }
                    AppToolTip {
                        visible: infoHover.hovered
                        text: qsTr("Skip this completion window when an accepted file is smaller than 5 MB.")
                    }
                }
            }
            Item { Layout.fillHeight: true }
            AppButton {
                objectName: "closeCompleteButton"
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: 28
                Layout.bottomMargin: 24
                variant: "outlined"
                text: qsTr("Close", "button: close the completed transfer")
                onClicked: if (root.transfers) root.transfers.close()
            }
        }
    }

    Component {
        id: cancelledPane
        ColumnLayout {
            spacing: 12
            Item { Layout.preferredHeight: 16 }
            Rectangle {
                Layout.leftMargin: 28
                width: 48
                height: 48
                radius: 24
                color: AppTheme.colors.danger
                AppIcon { anchors.centerIn: parent; name: root.t.failed ? "priority_high" : "close"; size: 28; color: "white" }
            }
            AppLabel { objectName: "endedHeading"; Layout.leftMargin: 28; text: root.t.endedHeading; style: AppTypography.headlineSmall }
            AppLabel {
                objectName: "cancelledSummary"
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.fillWidth: true
                text: root.t.cancelledSummary
                color: AppTheme.colors.textSecondary
                wrapMode: Text.WordWrap
            }
            AppLabel {
                objectName: "cancelledProblem"
                alert: true
                visible: text.length > 0
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.fillWidth: true
                text: root.t.problem
                color: AppTheme.colors.danger
                weight: 600
                wrapMode: Text.WordWrap
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                implicitHeight: 64
                radius: 12
                color: AppTheme.colors.surfaceMuted
                border.width: 1
                border.color: AppTheme.colors.border
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    Image { source: root.t.fileIcon; sourceSize.width: 36; sourceSize.height: 36 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        AppLabel { text: root.t.fileName; weight: 700; Layout.fillWidth: true; wrapMode: Text.WrapAnywhere; maximumLineCount: 2 }
                        AppLabel { objectName: "cancelledSizeLine"; text: root.t.cancelledSizeLine; style: AppTypography.small; color: AppTheme.colors.textSecondary }
                    }
                }
            }
            AppLabel { Layout.leftMargin: 28; text: qsTr("Nothing was saved on this computer."); color: AppTheme.colors.textMuted }
            Item { Layout.fillHeight: true }
            AppButton {
                objectName: "okButton"
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: 28
                Layout.bottomMargin: 24
                text: qsTr("OK", "button: close the cancelled transfer")
                onClicked: if (root.transfers) root.transfers.close()
            }
        }
    }
    // qmllint enable unqualified

    TransferSettingsDialog {
        id: settingsDialog
        objectName: "transferSettingsDialog"
        transfers: root.transfers
    }
}
