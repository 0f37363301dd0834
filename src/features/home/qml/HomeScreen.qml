import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Kestrelink.Controls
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
        // Qt 6.4's qmllint takes Qt.callLater for a property that may not be a method.
        onPairRequestArrived: Qt.callLater(home._showIncomingDialog) // qmllint disable type
    }
    Component.onCompleted: model.open()

    // The dialog for a phone's nearby request opens once per request, while it still waits.
    function _showIncomingDialog() {
        if (PairingController.nearby.pendingPairRequest)
            requestDialog.open({ request: PairingController.nearby.pendingPairRequest })
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: AppScrollBar {}

        ColumnLayout {
            id: column
            width: scroll.width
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

    DialogLoader {
        id: requestDialog
        source: "IncomingPairRequestDialog.qml"
    }
    Connections {
        target: requestDialog.item
        function onAnswered(accepted) { model.answerIncomingRequest(accepted) }
    }
    DialogLoader {
        id: helpDialog
        source: "PairingHelpDialog.qml"
    }
}
