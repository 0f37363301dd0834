import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Kestrelink.Controls
import Kestrelink.Pairing
import Kestrelink.Settings
import Kestrelink.SettingsScreen
import Kestrelink.Updates

// The app settings as a draft (the theme applies at once), the privacy facts, the paired phone and
// the version with the update check. The search field narrows the sections by keyword.
Item {
    id: screen
    objectName: "settingsScreen"
    readonly property alias model: draft
    signal message(string text)
    signal updateDialogWanted()

    SettingsScreenModel {
        id: draft
        objectName: "settingsScreenModel"
        settings: ThemeController
        pairing: PairingController
        updater: DesktopUpdater
        onMessage: (text) => screen.message(text)
        onUpdateDialogWanted: screen.updateDialogWanted()
    }

    function shows(section) {
        for (const shown of draft.shownSections) {
            if (shown === section)
                return true
        }
        return false
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 16

        // Title on the left, search on the right; the search goes under the title when both do not fit.
        Item {
            id: header
            Layout.fillWidth: true
            readonly property bool stacked: width < searchField.width + 24 + 260
            implicitHeight: stacked ? titles.implicitHeight + 12 + searchField.height
                                    : Math.max(titles.implicitHeight, searchField.height)
            ColumnLayout {
                id: titles
                width: header.stacked ? header.width : header.width - searchField.width - 24
                spacing: 4
                AppLabel { text: qsTr("Settings"); style: AppTypography.headlineSmall; Layout.fillWidth: true }
                AppLabel {
                    text: qsTr("Manage app, connection, and transfer preferences.")
                    color: AppTheme.colors.textSecondary
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                }
            }
            SearchField {
                id: searchField
                objectName: "settingsSearch"
                width: Math.min(header.width, Math.max(220, placeholderWidth))
                x: header.stacked ? 0 : header.width - width
                y: header.stacked ? titles.implicitHeight + 12 : (header.height - height) / 2
                placeholderText: qsTr("Search settings")
                text: draft.search
                onTextEdited: draft.search = text
            }
        }

        Controls.ScrollView {
            id: scroll
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 12

                AppLabel {
                    objectName: "noMatch"
                    Layout.fillWidth: true
                    visible: draft.noMatchText !== ""
                    text: draft.noMatchText
                    color: AppTheme.colors.textSecondary
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                }

                SettingsSection {
                    objectName: "appearanceSection"
                    Layout.fillWidth: true
                    visible: screen.shows("appearance")
                    iconName: "desktop_windows"
                    title: qsTr("Appearance")
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Theme")
                        subtitle: qsTr("Applies instantly. System follows your OS appearance.")
                        ThemeSegments {
                            objectName: "themeSegments"
                            selected: draft.themeMode
                            onChosen: (mode) => draft.chooseThemeMode(mode)
                        }
                    }
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Accent color")
                        subtitle: qsTr("Brand color used across the desktop app.")
                        Rectangle {
                            objectName: "accentChip"
                            width: accentRow.implicitWidth + 20
                            height: 34
                            radius: 10
                            color: AppTheme.colors.surfaceMuted
                            border.width: 1
                            border.color: AppTheme.colors.border
                            Row {
                                id: accentRow
                                anchors.centerIn: parent
                                spacing: 8
                                Rectangle {
                                    width: 18
                                    height: 18
                                    radius: 4
                                    color: AppTheme.colors.primary
                                    border.width: 1
                                    border.color: AppTheme.colors.border
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                AppLabel {
                                    objectName: "accentText"
                                    text: draft.accentText(AppTheme.dark)
                                    style: AppTypography.small
                                    weight: 600
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                    }
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Desktop notifications")
                        subtitle: qsTr("Show notifications for activity and transfers.")
                        AppSwitch {
                            objectName: "desktopNotificationsSwitch"
                            text: qsTr("Desktop notifications")
                            checked: draft.desktopNotifications
                            onToggled: draft.desktopNotifications = checked
                        }
                    }
                }

                SettingsSection {
                    objectName: "transfersSection"
                    Layout.fillWidth: true
                    visible: screen.shows("transfers")
                    iconName: "folder"
                    title: qsTr("Transfers")
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Save folder")
                        subtitle: qsTr("Where received files are stored.")
                        Row {
                            id: folderRow
                            spacing: 8
                            // 180 to 260 wide; under the texts it takes what the button leaves.
                            readonly property bool stacked: parent && parent.stacked !== undefined && parent.stacked
                            DenseTextField {
                                objectName: "saveFolderField"
                                width: folderRow.stacked
                                       ? Math.max(180, Math.min(260, folderRow.parent.width - changeButton.width - 8))
                                       : 220
                                readOnly: true
                                placeholderText: qsTr("Save folder")
                                text: draft.folderText
                                // The end of a long path is the part that tells folders apart.
                                onTextChanged: cursorPosition = 0
                            }
                            AppButton {
                                id: changeButton
                                objectName: "changeFolderButton"
                                variant: "outlined"
                                compact: true
                                height: 36
                                text: qsTr("Change", "button: choose another save folder")
                                onClicked: draft.changeFolder()
                            }
                        }
                    }
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Auto-accept from trusted devices")
                        subtitle: qsTr("Automatically accept transfers from trusted devices.")
                        AppSwitch {
                            objectName: "autoAcceptSwitch"
                            text: qsTr("Auto-accept from trusted devices")
                            checked: draft.autoAccept
                            onToggled: draft.autoAccept = checked
                        }
                    }
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Show notification after receive")
                        subtitle: qsTr("Notify when a file has been received.")
                        AppSwitch {
                            objectName: "notifyAfterReceiveSwitch"
                            text: qsTr("Show notification after receive")
                            checked: draft.notifyAfterReceive
                            onToggled: draft.notifyAfterReceive = checked
                        }
                    }
                }

                SettingsSection {
                    objectName: "securitySection"
                    Layout.fillWidth: true
                    visible: screen.shows("security")
                    iconName: "shield"
                    title: qsTr("Security & Privacy")
                    GridLayout {
                        Layout.fillWidth: true
                        columns: width < 520 ? 1 : 2
                        columnSpacing: 16
                        rowSpacing: 12
                        PrivacyFact {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            iconName: "shield"
                            title: qsTr("Files stay on your network")
                            text: qsTr("Kestrelink does not upload your files to any cloud.")
                        }
                        PrivacyFact {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            iconName: "lock"
                            title: qsTr("No cloud upload")
                            text: qsTr("Transfers go directly between your phone and this computer over your local network.")
                        }
                    }
                    HoverSurface {
                        id: pairedStrip
                        objectName: "managePairedDevices"
                        Layout.fillWidth: true
                        implicitHeight: 48
                        Accessible.name: qsTr("Manage paired devices")
                        onTapped: pairedDevicesDialog.open()
                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            color: pairedStrip.hovered ? AppTheme.colors.border : AppTheme.colors.surfaceMuted
                            border.width: pairedStrip.focused ? 2 : 0
                            border.color: AppTheme.colors.primary
                        }
                        AppLabel {
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            anchors.right: chevron.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Manage paired devices")
                            weight: 600
                        }
                        AppIcon {
                            id: chevron
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron_right"
                            color: AppTheme.colors.textMuted
                        }
                    }
                }

                SettingsSection {
                    objectName: "aboutSection"
                    Layout.fillWidth: true
                    visible: screen.shows("about")
                    iconName: "info"
                    title: qsTr("About", "settings section: version and updates")
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("App version")
                        subtitle: "Kestrelink"
                        AppVersionLabel {
                            objectName: "appVersion"
                            style: AppTypography.body
                            weight: 700
                            color: AppTheme.colors.textPrimary
                        }
                    }
                    LabeledControlRow {
                        Layout.fillWidth: true
                        title: qsTr("Check for updates")
                        subtitle: draft.updateSubtitle
                        AppButton {
                            objectName: "checkUpdatesButton"
                            variant: "outlined"
                            compact: true
                            text: draft.checkButtonText
                            trailingIconName: "open_in_new"
                            onClicked: draft.checkUpdates()
                        }
                    }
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
                tone: "accent"
                iconName: "save"
                busy: draft.saving
                text: qsTr("Save changes")
                enabled: !draft.saving
                onClicked: draft.save()
            }
        }
    }

    PairedDevicesDialog {
        id: pairedDevicesDialog
        objectName: "pairedDevicesDialog"
        model: draft
    }
}
