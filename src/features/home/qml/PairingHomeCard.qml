import QtQuick
import QtQuick.Layouts
import Kestrelink
import Kestrelink.Pairing

// The pairing card: connection state, the method selector, the method's panel and the save folder.
AppCard {
    id: card
    property var model
    signal help()
    readonly property var connection: model ? model.phoneConnection
                                                 : ({ heading: "", supportingText: "", state: "disconnected", chipLabel: "" })
    readonly property real areaWidth: width - 2 * padding
    // Below this width the chip and Disconnect move under the heading.
    readonly property bool narrowHeader: areaWidth < 560
    padding: 24

    ColumnLayout {
        width: card.areaWidth
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            SoftIconWell { iconName: "wifi"; diameter: 40; iconSize: 20; Layout.alignment: Qt.AlignTop }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                AppLabel {
                    objectName: "pairingHeading"
                    Layout.fillWidth: true
                    text: card.connection.heading
                    style: AppTypography.headlineSmall
                }
                AppLabel {
                    objectName: "pairingSupportingText"
                    Layout.fillWidth: true
                    text: card.connection.supportingText
                    color: AppTheme.colors.textSecondary
                    wrapMode: Text.WordWrap
                    maximumLineCount: 4
                }
            }
            Loader {
                active: !card.narrowHeader
                visible: active
                Layout.alignment: Qt.AlignTop
                sourceComponent: connectionActions
            }
            AppIconButton {
                objectName: "helpButton"
                iconName: "help_outline"
                tip: "How pairing works"
                onClicked: card.help()
                Layout.alignment: Qt.AlignTop
            }
        }

        Loader {
            active: card.narrowHeader
            visible: active
            Layout.leftMargin: 54
            Layout.topMargin: -8
            sourceComponent: connectionActions
        }

        Component {
            id: connectionActions
            Row {
                spacing: 10
                ConnectionStatusChip {
                    state: card.connection.state
                    label: card.connection.chipLabel
                    anchors.verticalCenter: parent.verticalCenter
                }
                AppButton {
                    objectName: "disconnectButton"
                    visible: PairingController.hasConnectedDevice
                    variant: "outlined"
                    tone: "danger"
                    compact: true
                    text: "Disconnect"
                    onClicked: PairingController.disconnectPhone()
                }
            }
        }

        PairingMethodSelector {
            Layout.fillWidth: true
            method: card.model ? card.model.method : "nearby"
            onChoose: (method) => card.model.method = method
        }

        NearbyDevicesPanel {
            visible: !card.model || card.model.method === "nearby"
            Layout.fillWidth: true
            devices: PairingController.nearbyDevices
            scanning: PairingController.scanning
            message: PairingController.nearbyMessage
            connecting: PairingController.connectingNearby
            connectingMessage: PairingController.connectingMessage
            connectedDeviceId: PairingController.connectedDeviceId
            onRefresh: PairingController.scanNearby()
            onConnectTo: (device) => PairingController.connectNearby(device)
        }

        Item {
            id: codeArea
            visible: card.model && card.model.method !== "nearby"
            readonly property bool sideBySide: ScreenRules.pairingPanelsSideBySide(card.areaWidth)
            readonly property real qrSize: ScreenRules.qrSize(card.areaWidth)
            Layout.fillWidth: true
            implicitHeight: Math.max(qr.visible ? qr.height : 0, code.visible ? code.implicitHeight : 0)

            QrPairingPanel {
                id: qr
                visible: codeArea.sideBySide || card.model.method === "qrCode"
                qrSize: codeArea.qrSize
                payload: PairingController.qrPayload
                x: codeArea.sideBySide ? 0 : (codeArea.width - width) / 2
            }
            Rectangle {
                visible: codeArea.sideBySide
                x: qr.width + 16
                y: (codeArea.height - height) / 2
                width: 1
                height: 220
                color: AppTheme.colors.border
            }
            PairingCodePanel {
                id: code
                visible: codeArea.sideBySide || card.model.method === "pairingCode"
                x: codeArea.sideBySide ? qr.width + 33 : 0
                width: codeArea.width - x
                height: implicitHeight
                y: codeArea.sideBySide ? (codeArea.height - implicitHeight) / 2 : 0
                code: PairingController.pairingCode
                countdown: PairingController.countdownText
                onRefresh: PairingController.refreshSession()
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.colors.border }

        SaveFolderSection {
            Layout.fillWidth: true
            path: card.model ? card.model.saveFolderDisplay : ""
            onChange: card.model.changeSaveFolder()
        }
    }
}
