import QtQuick
import QtQuick.Window
import Kestrelink
import Kestrelink.Controls
import Kestrelink.Pairing

Window {
    id: root
    objectName: "mainWindow"
    title: "Kestrelink"
    width: 1180
    height: 760
    minimumWidth: 420
    minimumHeight: 480
    visible: true
    color: AppTheme.colors.background
    // The window's content; the application builds it right after the first frame, which is the
    // window in the theme's background, at once.
    Loader {
        objectName: "shellLoader"
        anchors.fill: parent
        active: ShellRequests.contentWanted
        source: "KestrelinkShell.qml"
    }

    // Files dropped anywhere on the window go to the send queue.
    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            if (drop.hasUrls) {
                PairingController.sending.addDroppedFiles(drop.urls)
                drop.acceptProposedAction()
            }
        }
    }
}
