import QtQuick
import QtQuick.Layouts
import Kestrelink
import Kestrelink.Controls
import Kestrelink.Pairing
import Kestrelink.Transfer

// The frame: sidebar, the current screen, the status bar, and the incoming transfer over it all.
Item {
    id: shell
    objectName: "shell"
    // Home, unless the application asked for another screen before the shell was built.
    property string destination: ShellRequests.wantedScreen !== "" ? ShellRequests.wantedScreen : "home"
    readonly property var incoming: PairingController.transfers.incomingFile
    readonly property var incomingTexts: TransferScreenRules.incomingTransfer(incoming)

    // Whether the update dialog is showing; the start-up offer opens it only when it is not.
    readonly property bool updateDialogOpen: updateDialog.item !== null && (updateDialog.item as AppDialog).visible

    function showMessage(text) {
        snackBar.show(text, 4000)
    }
    function showUpdateDialog() {
        updateDialog.open()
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
            // Each screen is loaded by its file when it is shown, so that building the window waits
            // only for the screen it shows.
            Loader {
                id: screen
                objectName: "screenLoader"
                Layout.fillWidth: true
                Layout.fillHeight: true
                source: shell.destination === "home" ? "qrc:/Kestrelink/Home/HomeScreen.qml"
                      : shell.destination === "receivedFiles" ? "qrc:/Kestrelink/ReceivedFiles/ReceivedFilesScreen.qml"
                      : shell.destination === "connection" ? "qrc:/Kestrelink/Connection/ConnectionScreen.qml"
                      : shell.destination === "settings" ? "qrc:/Kestrelink/SettingsScreen/SettingsScreen.qml"
                      : "qrc:/Kestrelink/SendFiles/SendFilesScreen.qml"
            }
        }
        DesktopStatusBar {
            Layout.fillWidth: true
            filesInProgress: PairingController.activity.activity.filesInProgress
            // Qt 6.4's qmllint knows no 64-bit integer type (qint64, "qlonglong").
            bytesPerSecond: PairingController.activity.activity.bytesPerSecond // qmllint disable type
            onOpenFolder: statusBarModel.openSaveFolder()
            onSettings: shell.destination = "settings"
        }
    }
    StatusBarModel {
        id: statusBarModel
        receivedFiles: ReceivedFilesStore
        onMessage: (text) => shell.showMessage(text)
    }

    // The control that the keyboard moves the focus to is scrolled into view, in every list or
    // scrolling screen it lies in: Tab reaches controls scrolled out of sight. (A click leaves the
    // view where it is.)
    // (Once the control knows how it got the focus, which it learns after the window's signal.)
    Connections {
        target: shell.Window.window
        // Qt 6.4's qmllint takes Qt.callLater for a property that may not be a method.
        function onActiveFocusItemChanged() { Qt.callLater(shell._revealFocus) } // qmllint disable type
    }
    function _revealFocus() {
        const item = shell.Window.window ? shell.Window.window.activeFocusItem : null
        const reason = item ? FocusReasons.reasonOf(item) : Qt.OtherFocusReason
        const byKeyboard = item && (FocusReasons.showsFocus(item)
                                    || reason === Qt.TabFocusReason || reason === Qt.BacktabFocusReason)
        if (!byKeyboard)
            return
        for (let view = item.parent; view; view = view.parent) {
            if (!(view instanceof Flickable))
                continue
            const at = item.mapToItem(view.contentItem, 0, 0)
            const margin = 8
            const maxY = view.originY + Math.max(0, view.contentHeight - view.height)
            if (at.y < view.contentY)
                view.contentY = Math.max(view.originY, at.y - margin)
            else if (at.y + item.height > view.contentY + view.height)
                view.contentY = Math.min(maxY, at.y + item.height + margin - view.height)
            const maxX = view.originX + Math.max(0, view.contentWidth - view.width)
            if (at.x < view.contentX)
                view.contentX = Math.max(view.originX, at.x - margin)
            else if (at.x + item.width > view.contentX + view.width)
                view.contentX = Math.min(maxX, at.x + item.width + margin - view.width)
        }
    }

    // An update found at start-up is offered once the window is up, unless its dialog is open.
    Connections {
        target: ShellRequests
        function onUpdateOffered() {
            if (shell.updateDialogOpen)
                return
            shell.showUpdateDialog()
            if (shell.updateDialogOpen)
                ShellRequests.updateOfferShown()
        }
    }

    // A screen the application asks for (Send Files, for files named on a command line).
    Connections {
        target: ShellRequests
        function onScreenWanted() { shell.destination = ShellRequests.wantedScreen }
    }
    Component.onCompleted: showStartNotice()

    // What the start had to turn off is told once the window is up, a little longer than other lines.
    function showStartNotice() {
        if (PairingController.startNotice !== "")
            snackBar.show(PairingController.startNotice, 10000)
    }
    Connections {
        target: PairingController
        function onStartNoticeChanged() { shell.showStartNotice() }
    }

    // What the screens ask of the frame.
    Connections {
        target: screen.item
        ignoreUnknownSignals: true
        function onOpenReceivedFiles() { shell.destination = "receivedFiles" }
        function onMessage(text) { shell.showMessage(text) }
        function onUpdateDialogWanted() { shell.showUpdateDialog() }
    }

    // The incoming transfer covers everything, sidebar and status bar included; the mini card sits
    // at the bottom of the window. Either is loaded when a transfer comes in.
    Loader {
        id: transferOverlay
        objectName: "transferOverlay"
        readonly property string file: shell.incoming === undefined ? ""
                                      : shell.incomingTexts.showsMiniCard ? "TransferMiniCardLayer.qml"
                                      : "qrc:/Kestrelink/Transfer/IncomingTransferWindow.qml"
        anchors.fill: parent
        // Over the page, and below the snack bar.
        z: 1
        function load() { setSource(file, { transfer: shell.incoming, transfers: PairingController.transfers }) }
        onFileChanged: load()
        Component.onCompleted: if (file !== "") load()
    }
    Binding {
        target: transferOverlay.item
        property: "transfer"
        value: shell.incoming
        when: transferOverlay.item !== null
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        z: 10
    }

    DialogLoader {
        id: updateDialog
        source: "qrc:/Kestrelink/SettingsScreen/KestrelinkUpdateDialog.qml"
    }
    DialogLoader {
        id: privacyDialog
        source: "PrivacyDialog.qml"
    }
}
