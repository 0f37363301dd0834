import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls
import Kestrelink.Pairing
import Kestrelink.SendFiles

// The queue of files for the phone: drop or choose files, send them with a progress ring and a row
// per file, pause, resume, reset. The queue and the run belong to the controller; this screen only
// shows them and calls its actions.
Item {
    id: screen
    objectName: "sendFilesScreen"
    readonly property alias model: sendModel
    readonly property var page: sendModel.page
    readonly property bool narrow: width < 720

    SendFilesScreenModel {
        id: sendModel
        objectName: "sendFilesScreenModel"
        pairing: PairingController
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 28
            spacing: 16

            // Title and hint, with the phone pill to their right (under them when narrow).
            GridLayout {
                objectName: "sendFilesHeader"
                Layout.fillWidth: true
                columns: screen.narrow ? 1 : 2
                columnSpacing: 16
                rowSpacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    AppLabel { text: qsTr("Send Files", "title of the Send Files screen"); style: AppTypography.headlineSmall; Layout.fillWidth: true }
                    AppLabel {
                        text: qsTr("Drag files here or choose files to send to your phone.")
                        color: AppTheme.colors.textSecondary
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        elide: Text.ElideNone
                    }
                }
                PhoneStatusPill {
                    objectName: "phoneStatusPill"
                    Layout.alignment: screen.narrow ? Qt.AlignLeft : Qt.AlignRight | Qt.AlignVCenter
                    Layout.maximumWidth: screen.narrow ? screen.width - 56 : 320
                    text: screen.page.pillText
                    dotColor: AppTheme.colors[screen.page.pillDotRole]
                }
            }

            RowLayout {
                objectName: "waitingBanner"
                visible: screen.page.waiting
                Layout.fillWidth: true
                spacing: 12
                AppLabel {
                    objectName: "waitingText"
                    Layout.fillWidth: true
                    text: screen.page.waitingText
                    color: AppTheme.colors.textSecondary
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                }
                AppButton {
                    objectName: "stopWaitingButton"
                    variant: "text"
                    text: qsTr("Stop waiting")
                    onClicked: sendModel.stopWaiting()
                }
            }

            // While the batch waits, the banner above says why nothing is sent.
            AppLabel {
                objectName: "sendError"
                alert: true
                visible: sendModel.error !== "" && !screen.page.waiting
                Layout.fillWidth: true
                text: sendModel.error
                color: AppTheme.colors.danger
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
            }

            DropZone {
                objectName: "dropZone"
                visible: screen.page.stats.fileCount === 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                chooseEnabled: !screen.page.sending
                onChoose: sendModel.choose()
            }

            ProgressHero {
                objectName: "progressHero"
                visible: screen.page.stats.fileCount > 0
                Layout.fillWidth: true
                page: screen.page
            }

            SelectedFilesCard {
                objectName: "selectedFilesCard"
                visible: screen.page.stats.fileCount > 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                page: screen.page
                files: sendModel.files
                onAdd: sendModel.choose()
                onRemove: (path) => sendModel.remove(path)
            }
        }

        // The action bar along the bottom edge.
        Rectangle {
            id: actionBar
            objectName: "sendActionBar"
            readonly property bool wraps: width < 420
            Layout.fillWidth: true
            implicitHeight: actions.implicitHeight + 32
            color: AppTheme.colors.surface
            Rectangle {
                width: parent.width
                height: 1
                color: AppTheme.colors.border
            }
            Flow {
                id: actions
                x: 20
                y: 16
                width: parent.width - 40
                spacing: 12
                readonly property real rightGroupWidth: pauseButton.visible ? pauseButton.width + 12 + primaryButton.width
                                                                             : primaryButton.width
                AppButton {
                    id: resetButton
                    objectName: "resetListButton"
                    variant: "outlined"
                    iconName: "refresh"
                    text: qsTr("Reset list")
                    enabled: screen.page.resetEnabled
                    onClicked: sendModel.resetList()
                }
                // Pushes Pause and the primary button to the right edge when all stand in one row.
                Item {
                    visible: !actionBar.wraps
                    width: Math.max(0, actions.width - resetButton.width - actions.rightGroupWidth - 2 * actions.spacing)
                    height: 1
                }
                AppButton {
                    id: pauseButton
                    objectName: "pauseButton"
                    visible: screen.page.sending
                    variant: "outlined"
                    iconName: "pause"
                    text: qsTr("Pause", "button: pause sending to the phone")
                    onClicked: sendModel.pause()
                }
                AppButton {
                    id: primaryButton
                    objectName: "primarySendButton"
                    tone: "accent"
                    busy: screen.page.sending
                    iconName: screen.page.sending ? "sync" : screen.page.hasPaused ? "play_arrow" : "send"
                    text: screen.page.primaryLabel
                    enabled: screen.page.canSend
                    onClicked: sendModel.primary()
                }
            }
        }
    }
}
