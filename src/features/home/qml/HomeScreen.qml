import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Kestrelink
import Kestrelink.Home
import Kestrelink.Pairing
import Kestrelink.Settings
import Kestrelink.Transfer

// The first screen: the pairing card and the most recent received files.
Item {
    id: home
    objectName: "homeScreen"
    signal openReceivedFiles()
    signal message(string text)
    readonly property alias model: model

    HomeScreenModel {
        id: model
        objectName: "homeModel"
        pairing: PairingController
        settings: ThemeController
        receivedFiles: ReceivedFilesStore
        onMessage: (text) => home.message(text)
    }
    Component.onCompleted: model.open()

    // The dialog for a phone's nearby request opens once per request.
    Connections {
        target: PairingController
        function onChanged() { Qt.callLater(home._maybeShowIncomingDialog) }
    }
    function _maybeShowIncomingDialog() {
        if (model.takeIncomingRequestToShow()) {
            requestDialog.request = PairingController.pendingPairRequest
            requestDialog.open()
        }
    }

    Controls.ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        Controls.ScrollBar.vertical.policy: Controls.ScrollBar.AsNeeded

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 20
            PairingHomeCard {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 24
                model: model
                onHelp: helpDialog.open()
            }
            RecentFilesPanel {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.bottomMargin: 24
                files: ReceivedFilesStore.recentFiles
                onViewAll: home.openReceivedFiles()
                onReveal: (savedPath) => model.reveal(savedPath)
            }
        }
    }

    IncomingPairRequestDialog {
        id: requestDialog
        objectName: "pairRequestDialog"
        onAnswered: (accepted) => model.answerIncomingRequest(accepted)
    }

    AppDialog {
        id: helpDialog
        objectName: "helpDialog"
        title: "How pairing works"
        contentItem: AppLabel {
            text: "Use Nearby to find phones on this Wi-Fi, or pair with the QR code or 6-digit code. Nearby connections ask for Accept or Reject — no code needed. Files stay on your network and are not uploaded to the cloud."
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            lineHeight: 1.3
        }
        footer: Item {
            implicitHeight: 60
            AppButton {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                variant: "text"
                text: "Close"
                onClicked: helpDialog.close()
            }
        }
    }
}
