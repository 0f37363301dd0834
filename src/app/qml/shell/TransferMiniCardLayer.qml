import QtQuick
import Kestrelink.Transfer

// The incoming transfer's mini card over the window, at the bottom centre, above the status bar.
Item {
    id: layer
    property var transfer
    property IncomingTransfers transfers

    IncomingTransferMiniCard {
        transfer: layer.transfer
        transfers: layer.transfers
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 56
        width: Math.min(720, parent.width - 40)
    }
}
