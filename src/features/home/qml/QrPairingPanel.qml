import QtQuick
import Kestrelink.Controls
import Kestrelink.Home

// The QR code of the pairing session with the mark on its centre.
Rectangle {
    id: panel
    objectName: "qrPanel"
    property real qrSize: 220
    property string payload: ""
    width: qrSize + 24
    height: qrSize + 24
    radius: 14
    color: AppTheme.colors.surface
    border.width: 1.4
    border.color: AppTheme.colors.primary
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Pairing QR code")

    QrCodeItem {
        id: code
        objectName: "qrCode"
        visible: panel.payload !== ""
        anchors.centerIn: parent
        width: panel.qrSize
        height: panel.qrSize
        text: panel.payload
        foreground: AppTheme.colors.textPrimary
        background: AppTheme.colors.surface
    }
    Rectangle {
        visible: code.visible
        readonly property real markSize: ScreenRules.qrMarkSize(panel.qrSize)
        anchors.centerIn: parent
        width: markSize + 8
        height: markSize + 8
        radius: 8
        color: AppTheme.colors.surface
        KestrelinkMark {
            anchors.centerIn: parent
            size: parent.markSize
        }
    }
    AppLabel {
        objectName: "qrPlaceholder"
        visible: panel.payload === ""
        anchors.centerIn: parent
        text: qsTr("Generating pairing code…")
        color: AppTheme.colors.textSecondary
    }
}
