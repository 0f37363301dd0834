import QtQuick
import Kestrelink.Controls

// What the sidebar's privacy note opens: files stay on the local network.
AppDialog {
    id: privacyDialog
    objectName: "privacyDialog"
    title: qsTr("Local-first transfer")
    contentItem: AppLabel {
        text: qsTr("Kestrelink moves files from your phone to this computer over your local network. Nothing is uploaded to Kestrelink servers.")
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
            text: qsTr("Close", "button: close the dialog")
            onClicked: privacyDialog.close()
        }
    }
}
