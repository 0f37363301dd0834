import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Kestrelink.Controls
import Kestrelink.Connection
import Kestrelink.Pairing

// The connection settings as a draft: nothing changes until "Save changes" or "Reset to defaults".
Item {
    id: screen
    objectName: "connectionScreen"
    readonly property alias model: draft
    signal message(string text)

    ConnectionScreenModel {
        id: draft
        objectName: "connectionScreenModel"
        pairing: PairingController
        onMessage: (text) => screen.message(text)
    }

    FirewallRowModel {
        id: firewall
        objectName: "firewallRowModel"
        pairing: PairingController
        onMessage: (text) => screen.message(text)
        Component.onCompleted: refresh()
    }
    // A save may have turned the FTP server on or off, or moved a port: the firewall is asked again.
    Connections {
        target: draft
        function onMessage() { firewall.refresh() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 16

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            AppLabel { text: qsTr("Connection Settings"); style: AppTypography.headlineSmall; Layout.fillWidth: true }
            AppLabel {
                text: qsTr("Manage how your desktop connects with your phone.")
                color: AppTheme.colors.textSecondary
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
            }
        }

        Controls.ScrollView {
            id: scroll
            objectName: "connectionScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 12

                SettingsSection {
                    Layout.fillWidth: true
                    iconName: "computer"
                    title: qsTr("This device")
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Device display name")
                        subtitle: qsTr("This name is shown on your phone.")
                        DenseTextField {
                            objectName: "deviceNameField"
                            width: 220
                            placeholderText: qsTr("Device display name")
                            text: draft.deviceName
                            onTextEdited: draft.deviceName = text
                        }
                    }
                }

                SettingsSection {
                    Layout.fillWidth: true
                    iconName: "wifi_tethering"
                    title: qsTr("Discovery")
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Visible on nearby devices")
                        subtitle: qsTr("Allow nearby phones to find this PC.")
                        AppSwitch {
                            objectName: "discoverySwitch"
                            text: qsTr("Visible on nearby devices")
                            checked: draft.discoveryVisible
                            onToggled: draft.discoveryVisible = checked
                        }
                    }
                }

                SettingsSection {
                    Layout.fillWidth: true
                    iconName: "public"
                    title: qsTr("Network")
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Preferred port")
                        subtitle: qsTr("Port used for connections.")
                        DenseTextField {
                            objectName: "preferredPortField"
                            width: 120
                            digitsOnly: true
                            placeholderText: qsTr("Preferred port")
                            text: draft.preferredPort
                            onTextEdited: draft.preferredPort = text
                        }
                    }
                }

                SettingsSection {
                    Layout.fillWidth: true
                    iconName: "lock"
                    title: qsTr("Security & confirmations")
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Require confirmation before accepting files")
                        subtitle: qsTr("You'll be asked before any file is saved.")
                        AppSwitch {
                            objectName: "confirmationSwitch"
                            text: qsTr("Require confirmation before accepting files")
                            checked: draft.requireConfirmation
                            onToggled: draft.requireConfirmation = checked
                        }
                    }
                }

                SettingsSection {
                    Layout.fillWidth: true
                    iconName: "dns"
                    title: qsTr("FTP Server (Advanced)")
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Enable FTP server")
                        subtitle: qsTr("Allow advanced file transfers via FTP.")
                        AppSwitch {
                            objectName: "ftpSwitch"
                            text: qsTr("Enable FTP server")
                            checked: draft.ftpEnabled
                            onToggled: draft.ftpEnabled = checked
                        }
                    }
                    // The three fields side by side while their labels fit, else one below the other.
                    GridLayout {
                        id: ftpFields
                        Layout.fillWidth: true
                        columns: (width - 110 - 2 * columnSpacing) / 2
                                 < Math.max(usernameLabel.labelWidth, passwordLabel.labelWidth) ? 1 : 3
                        columnSpacing: 12
                        rowSpacing: 12
                        FieldLabel {
                            id: usernameLabel
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: qsTr("Username")
                            DenseTextField {
                                objectName: "ftpUsernameField"
                                Layout.fillWidth: true
                                placeholderText: qsTr("Username")
                                text: draft.ftpUsername
                                onTextEdited: draft.ftpUsername = text
                            }
                        }
                        FieldLabel {
                            id: passwordLabel
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: qsTr("Password")
                            DenseTextField {
                                id: passwordField
                                objectName: "ftpPasswordField"
                                Layout.fillWidth: true
                                placeholderText: qsTr("Password")
                                echoMode: draft.obscurePassword ? TextInput.Password : TextInput.Normal
                                text: draft.ftpPassword
                                onTextEdited: draft.ftpPassword = text
                                trailing: AppIconButton {
                                    objectName: "passwordToggle"
                                    implicitWidth: 32
                                    implicitHeight: 32
                                    iconSize: 18
                                    iconName: draft.passwordToggleIcon
                                    tip: draft.passwordToggleTip
                                    onClicked: draft.togglePasswordShown()
                                }
                            }
                        }
                        FieldLabel {
                            Layout.fillWidth: false
                            Layout.preferredWidth: 110
                            label: qsTr("Port", "FTP server port field")
                            DenseTextField {
                                objectName: "ftpPortField"
                                Layout.fillWidth: true
                                digitsOnly: true
                                placeholderText: qsTr("Port", "FTP server port field")
                                text: draft.ftpPort
                                onTextEdited: draft.ftpPort = text
                            }
                        }
                    }
                    Rectangle {
                        objectName: "ftpNotice"
                        Layout.fillWidth: true
                        implicitHeight: notice.implicitHeight + 20
                        radius: 10
                        color: Qt.rgba(AppTheme.colors.info.r, AppTheme.colors.info.g, AppTheme.colors.info.b, 0.08)
                        border.width: 1
                        border.color: Qt.rgba(AppTheme.colors.info.r, AppTheme.colors.info.g, AppTheme.colors.info.b, 0.25)
                        RowLayout {
                            id: notice
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 8
                            AppIcon { name: "info"; size: 18; color: AppTheme.colors.info; Layout.alignment: Qt.AlignTop }
                            AppLabel {
                                Layout.fillWidth: true
                                text: qsTr("FTP is less secure than QR/pairing. Use only on trusted networks.")
                                style: AppTypography.small
                                color: AppTheme.colors.info
                                wrapMode: Text.WordWrap
                                elide: Text.ElideNone
                            }
                        }
                    }
                    // Without a keyring the password lives only as long as the app runs.
                    Rectangle {
                        objectName: "keyringNotice"
                        visible: draft.keyringNote !== ""
                        Layout.fillWidth: true
                        implicitHeight: keyringNotice.implicitHeight + 20
                        radius: 10
                        color: Qt.rgba(AppTheme.colors.warning.r, AppTheme.colors.warning.g, AppTheme.colors.warning.b, 0.08)
                        border.width: 1
                        border.color: Qt.rgba(AppTheme.colors.warning.r, AppTheme.colors.warning.g, AppTheme.colors.warning.b, 0.3)
                        RowLayout {
                            id: keyringNotice
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 8
                            AppIcon { name: "warning"; size: 18; color: AppTheme.colors.warning; Layout.alignment: Qt.AlignTop }
                            AppLabel {
                                Layout.fillWidth: true
                                text: draft.keyringNote
                                style: AppTypography.small
                                color: AppTheme.colors.textPrimary
                                wrapMode: Text.WordWrap
                                elide: Text.ElideNone
                            }
                        }
                    }
                }

                SettingsSection {
                    Layout.fillWidth: true
                    iconName: "shield"
                    title: qsTr("Firewall")
                    LabeledControlRow {
                        objectName: "firewallRow"
                        Layout.fillWidth: true
                        title: firewall.title
                        subtitle: firewall.subtitle
                        AppButton {
                            objectName: "firewallButton"
                            visible: firewall.actionText !== ""
                            enabled: !firewall.busy
                            variant: "text"
                            compact: true
                            text: firewall.actionText
                            trailingIconName: firewall.actionIcon
                            width: Math.min(implicitWidth, parent ? parent.width : implicitWidth)
                            onClicked: firewall.act()
                        }
                    }
                    // The commands to type, as the firewall needs them; the button above copies them.
                    Rectangle {
                        objectName: "firewallCommands"
                        visible: firewall.commands !== ""
                        Layout.fillWidth: true
                        implicitHeight: commandsText.implicitHeight + 20
                        radius: 8
                        color: AppTheme.colors.surfaceMuted
                        AppLabel {
                            id: commandsText
                            anchors.fill: parent
                            anchors.margins: 10
                            text: firewall.commands
                            font.family: "monospace"
                            style: AppTypography.small
                            wrapMode: Text.WrapAnywhere
                            elide: Text.ElideNone
                        }
                    }
                }

                AppLabel {
                    objectName: "saveError"
                    alert: true
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: draft.saveError
                    style: AppTypography.small
                    color: AppTheme.colors.danger
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                }
                AppLabel {
                    objectName: "controllerError"
                    alert: true
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: draft.controllerError
                    style: AppTypography.small
                    color: AppTheme.colors.danger
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                }
            }
        }

        // Reset on the left, Save on the right; Save goes under Reset when both do not fit.
        Item {
            id: actions
            Layout.fillWidth: true
            readonly property bool stacked: width < resetButton.implicitWidth + saveButton.width + 24
            implicitHeight: stacked ? resetButton.height + 10 + saveButton.height
                                    : Math.max(resetButton.height, saveButton.height)
            AppButton {
                id: resetButton
                objectName: "resetButton"
                variant: "outlined"
                iconName: "refresh"
                text: qsTr("Reset to defaults")
                enabled: !draft.saving
                onClicked: draft.reset()
            }
            AppButton {
                id: saveButton
                objectName: "saveButton"
                x: actions.width - width
                y: actions.stacked ? resetButton.height + 10 : 0
                text: qsTr("Save changes")
                enabled: !draft.saving
                width: Math.max(140, implicitWidth)
                // While saving, the spinner stands where the label was; the button keeps its size.
                contentItem.opacity: draft.saving ? 0 : 1
                onClicked: draft.save()
                Spinner {
                    anchors.centerIn: parent
                    visible: draft.saving
                    width: 18
                    height: 18
                }
            }
        }
    }
}
