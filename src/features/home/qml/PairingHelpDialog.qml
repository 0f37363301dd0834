import QtQuick
import Kestrelink.Controls

// "How pairing works", from the pairing card's help button.
AppDialog {
    id: helpDialog
    objectName: "helpDialog"
    title: qsTr("How pairing works")
    contentItem: AppLabel {
        //: "Nearby", "Accept" and "Reject" name the pairing method and the buttons of a request: keep them as those read.
        text: qsTr("Use Nearby to find phones on this Wi-Fi, or pair with the QR code or 6-digit code. Nearby connections ask for Accept or Reject — no code needed. Files stay on your network and are not uploaded to the cloud.")
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        lineHeight: 1.3
    }
    footer: Item {
        implicitHeight: 60
        AppButton {
            objectName: "closeHelpButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            variant: "text"
            text: qsTr("Close", "button: close the dialog")
            onClicked: helpDialog.close()
        }
    }
}
