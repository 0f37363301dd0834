import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls
import Kestrelink.SettingsScreen

// The paired phone with "Unpair", or a line saying there is none; it stays open after unpairing.
AppDialog {
    id: dialog
    property SettingsScreenModel model
    title: qsTr("Paired devices")
    width: Math.min(360, parent ? parent.width - 48 : 360)

    // Only one of the two shows, and the column takes its height.
    contentItem: Column {
        AppLabel {
            objectName: "noPairedDevice"
            width: parent.width
            visible: !dialog.model || !dialog.model.hasPairedDevice
            text: qsTr("No phone is paired right now.")
            color: AppTheme.colors.textSecondary
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        RowLayout {
            objectName: "pairedDeviceRow"
            width: parent.width
            visible: dialog.model !== null && dialog.model.hasPairedDevice
            spacing: 12
            SoftIconWell { iconName: "smartphone"; diameter: 36; iconSize: 18 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppLabel {
                    objectName: "pairedDeviceName"
                    Layout.fillWidth: true
                    text: dialog.model ? dialog.model.pairedDeviceName : ""
                    weight: 600
                }
                AppLabel {
                    objectName: "pairedDeviceDetail"
                    Layout.fillWidth: true
                    text: dialog.model ? dialog.model.pairedDeviceDetail : ""
                    style: AppTypography.small
                    color: AppTheme.colors.textSecondary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            AppButton {
                objectName: "unpairButton"
                variant: "text"
                tone: "danger"
                text: qsTr("Unpair", "button: unpair the listed phone")
                onClicked: dialog.model.unpair()
            }
        }
    }
    footer: Item {
        implicitHeight: 60
        AppButton {
            objectName: "closePairedDevices"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            variant: "text"
            text: qsTr("Close", "button: close the paired devices dialog")
            onClicked: dialog.close()
        }
    }
}
