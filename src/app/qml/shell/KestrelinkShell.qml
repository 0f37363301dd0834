import QtQuick
import QtQuick.Layouts
import Kestrelink
import Kestrelink.Pairing

// The frame: sidebar, the current screen, the status bar, and the incoming transfer over it all.
Item {
    id: shell
    objectName: "shell"
    property string destination: "home"
    readonly property var incoming: PairingController.incomingFile
    readonly property var incomingTexts: ScreenRules.incomingTransfer(incoming)

    // Whether the update dialog is showing; the start-up offer opens it only when it is not.
    readonly property bool updateDialogOpen: updateDialog.visible

    function showMessage(text) {
        snackBar.show(text, 4000)
    }
    function showUpdateDialog() {
        if (!updateDialog.visible)
            updateDialog.open()
    }
    function _openFolderMessage() {
        showMessage("Opening the save folder will be wired to the platform next.")
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            KestrelinkSidebar {
                Layout.preferredWidth: 212
                Layout.fillHeight: true
                selected: shell.destination
                onSelect: (destination) => shell.destination = destination
                onPrivacy: privacyDialog.open()
            }
            Loader {
                id: screen
                objectName: "screenLoader"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: shell.destination === "home" ? homeScreen
                               : shell.destination === "receivedFiles" ? receivedFilesScreen
                               : shell.destination === "connection" ? connectionScreen
                               : shell.destination === "settings" ? settingsScreen
                               : sendFilesScreen
            }
        }
        DesktopStatusBar {
            Layout.fillWidth: true
            onOpenFolder: shell._openFolderMessage()
            onSettings: shell.destination = "settings"
        }
    }

    Component {
        id: homeScreen
        HomeScreen {
            onOpenReceivedFiles: shell.destination = "receivedFiles"
            onMessage: (text) => shell.showMessage(text)
        }
    }
    Component {
        id: receivedFilesScreen
        ReceivedFilesScreen {}
    }
    Component {
        id: connectionScreen
        ConnectionScreen { onMessage: (text) => shell.showMessage(text) }
    }
    Component {
        id: settingsScreen
        SettingsScreen {
            onMessage: (text) => shell.showMessage(text)
            onUpdateDialogWanted: shell.showUpdateDialog()
        }
    }
    Component {
        id: sendFilesScreen
        SendFilesScreen {}
    }

    // The incoming transfer covers everything, sidebar and status bar included.
    Loader {
        objectName: "transferOverlay"
        anchors.fill: parent
        active: shell.incoming !== undefined
        sourceComponent: shell.incomingTexts.showsMiniCard ? miniCard : transferWindow
    }
    Component {
        id: transferWindow
        IncomingTransferWindow {
            transfer: shell.incoming
            controller: PairingController
        }
    }
    Component {
        id: miniCard
        Item {
            IncomingTransferMiniCard {
                transfer: shell.incoming
                controller: PairingController
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 56
                width: Math.min(720, parent.width - 40)
            }
        }
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        z: 10
    }

    KestrelinkUpdateDialog {
        id: updateDialog
        objectName: "updateDialog"
    }

    AppDialog {
        id: privacyDialog
        objectName: "privacyDialog"
        title: "Local-first transfer"
        contentItem: AppLabel {
            text: "Kestrelink moves files from your phone to this computer over your local network. Nothing is uploaded to Kestrelink servers."
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        footer: Item {
            implicitHeight: 60
            AppButton {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                variant: "text"
                text: "Close"
                onClicked: privacyDialog.close()
            }
        }
    }
}
