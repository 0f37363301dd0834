import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls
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

        // Icon, heading and supporting text; the chip and Disconnect beside them on the right, or
        // under the heading when narrow. Placed by anchors and bindings rather than a layout: what
        // moves depends on the card's own width, which a layout would only settle a pass later.
        Item {
            id: header
            Layout.fillWidth: true
            implicitHeight: card.narrowHeader ? Math.max(well.height, texts.height + 10 + actions.height)
                                              : Math.max(well.height, texts.height, actions.height, helpButton.height)
            SoftIconWell { id: well; iconName: "wifi"; diameter: 40; iconSize: 20 }
            Column {
                id: texts
                x: well.width + 14
                width: (card.narrowHeader ? helpButton.x : actions.x) - 14 - x
                spacing: 4
                AppLabel {
                    objectName: "pairingHeading"
                    width: parent.width
                    text: card.connection.heading
                    style: AppTypography.headlineSmall
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                }
                AppLabel {
                    objectName: "pairingSupportingText"
                    width: parent.width
                    text: card.connection.supportingText
                    color: AppTheme.colors.textSecondary
                    wrapMode: Text.WordWrap
                    maximumLineCount: 6
                }
            }
            Row {
                id: actions
                x: card.narrowHeader ? texts.x : helpButton.x - 14 - width
                y: card.narrowHeader ? texts.height + 10 : 0
                spacing: 10
                ConnectionStatusChip {
                    connectionState: card.connection.state
                    label: card.connection.chipLabel
                    anchors.verticalCenter: parent.verticalCenter
                }
                AppButton {
                    objectName: "disconnectButton"
                    visible: PairingController.phone.hasConnectedDevice
                    variant: "outlined"
                    tone: "danger"
                    compact: true
                    text: qsTr("Disconnect", "button: unpair the connected phone")
                    onClicked: PairingController.disconnectPhone()
                }
            }
            AppIconButton {
                id: helpButton
                objectName: "helpButton"
                anchors.right: parent.right
                iconName: "help_outline"
                tip: qsTr("How pairing works")
                onClicked: card.help()
            }
        }

        PairingMethodSelector {
            Layout.fillWidth: true
            method: card.model ? card.model.method : "nearby"
            onChoose: (method) => card.model.method = method
        }

        // Only the chosen method's panels are made (again each time it is chosen): the others cost
        // the first frame nothing. What they show lives in the controller, not in them.
        Loader {
            Layout.fillWidth: true
            active: !card.model || card.model.method === "nearby"
            visible: active
            sourceComponent: NearbyDevicesPanel {
                devices: PairingController.nearby.devices
                scanning: PairingController.nearby.scanning
                message: PairingController.nearby.message
                connecting: PairingController.nearby.connecting
                connectingMessage: PairingController.nearby.connectingMessage
                connectedDeviceId: PairingController.phone.connectedDeviceId
                onRefresh: PairingController.nearby.startScan()
                onConnectTo: (device) => PairingController.nearby.connectTo(device)
            }
        }

        Loader {
            id: codeArea
            Layout.fillWidth: true
            active: !!card.model && card.model.method !== "nearby"
            visible: active
            // The panels read the card by its id: Qt 6.4's qmllint finds no id outside a Component
            // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
            // qmllint disable unqualified
            sourceComponent: Item {
                id: codePanels
                readonly property bool sideBySide: ScreenRules.pairingPanelsSideBySide(card.areaWidth)
                readonly property real qrSize: ScreenRules.qrSize(card.areaWidth)
                implicitHeight: Math.max(qr.visible ? qr.height : 0, code.visible ? code.implicitHeight : 0)

                QrPairingPanel {
                    id: qr
                    visible: codePanels.sideBySide || card.model.method === "qrCode"
                    qrSize: codePanels.qrSize
                    payload: PairingController.codePairing.qrPayload
                    x: codePanels.sideBySide ? 0 : (codePanels.width - width) / 2
                }
                Rectangle {
                    visible: codePanels.sideBySide
                    x: qr.width + 16
                    y: (codePanels.height - height) / 2
                    width: 1
                    height: 220
                    color: AppTheme.colors.border
                }
                PairingCodePanel {
                    id: code
                    visible: codePanels.sideBySide || card.model.method === "pairingCode"
                    x: codePanels.sideBySide ? qr.width + 33 : 0
                    width: codePanels.width - x
                    height: implicitHeight
                    y: codePanels.sideBySide ? (codePanels.height - implicitHeight) / 2 : 0
                    code: PairingController.codePairing.pairingCode
                    countdown: PairingController.codePairing.countdownText
                    onRefresh: PairingController.codePairing.refreshSession()
                }
            }
        }

        // Why the QR code and the code just changed, when wrong attempts renewed them.
        RowLayout {
            objectName: "codeNotice"
            visible: codeArea.visible && noticeText.text !== ""
            Layout.fillWidth: true
            spacing: 8
            Accessible.role: Accessible.AlertMessage
            Accessible.name: noticeText.text
            AppIcon {
                name: "info"
                size: 18
                color: AppTheme.colors.warning
                Layout.alignment: Qt.AlignTop
            }
            AppLabel {
                id: noticeText
                Layout.fillWidth: true
                text: card.model ? card.model.codeNotice : ""
                color: AppTheme.colors.textSecondary
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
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
