import QtQuick
import Kestrelink
import Kestrelink.Pairing

// The incoming transfer's mini card over the window, at the bottom centre, above the status bar.
Item {
    id: layer
    property var transfer
    property PairingController controller

    IncomingTransferMiniCard {
        transfer: layer.transfer
        controller: layer.controller
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 56
        width: Math.min(720, parent.width - 40)
    }
}
