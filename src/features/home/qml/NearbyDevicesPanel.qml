import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// Phones found on the LAN, a refresh action and a Connect button for each.
ColumnLayout {
    id: panel
    objectName: "nearbyPanel"
    property var devices: null
    property bool scanning: false
    property string message: ""
    property bool connecting: false
    property string connectingMessage: ""
    property string connectedDeviceId: ""
    signal refresh()
    signal connectTo(var device)
    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        AppLabel { text: qsTr("Nearby phones"); style: AppTypography.title; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Spinner { visible: panel.scanning; width: 16; height: 16 }
        AppButton {
            objectName: "nearbyRefreshButton"
            variant: "text"
            compact: true
            iconName: panel.scanning ? "" : "refresh"
            text: panel.scanning ? qsTr("Scanning…") : qsTr("Refresh", "button: scan for nearby phones again")
            enabled: !panel.scanning && !panel.connecting
            onClicked: panel.refresh()
        }
    }
    AppLabel {
        Layout.fillWidth: true
        //: "Accept" and "Reject" are the buttons the phone shows.
        text: qsTr("Find a phone running Kestrelink on this Wi-Fi, then connect. The phone will ask to Accept or Reject.")
        color: AppTheme.colors.textSecondary
        wrapMode: Text.WordWrap
    }
    Rectangle {
        objectName: "connectingBox"
        visible: panel.connectingMessage !== ""
        Layout.fillWidth: true
        implicitHeight: 44
        radius: 10
        color: AppTheme.colors.primarySoft
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 14
            spacing: 10
            Spinner { anchors.verticalCenter: parent.verticalCenter }
            AppLabel { text: panel.connectingMessage; color: AppTheme.colors.primary }
        }
    }
    AppLabel {
        objectName: "nearbyMessage"
        visible: panel.message !== ""
        Layout.fillWidth: true
        text: panel.message
        color: AppTheme.colors.danger
        wrapMode: Text.WordWrap
    }
    Rectangle {
        objectName: "nearbyEmpty"
        visible: (!panel.devices || panel.devices.count === 0) && !panel.scanning
        Layout.fillWidth: true
        implicitHeight: 72
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: AppTheme.colors.border
        AppLabel {
            anchors.fill: parent
            anchors.margins: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            //: "Refresh" is the button above this list: keep the two the same.
            text: qsTr("No phones found yet. Open Kestrelink on your phone and keep it on the same Wi-Fi, then tap Refresh.")
            color: AppTheme.colors.textSecondary
            wrapMode: Text.WordWrap
        }
    }
    Repeater {
        model: (!panel.devices || panel.devices.count === 0) && !panel.scanning ? [] : panel.devices
        // The delegate reads the panel by its id: Qt 6.4's qmllint finds no id outside a Component
        // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
        // qmllint disable unqualified
        delegate: Rectangle {
            id: entry
            required property var device
            required property int index
            objectName: "nearbyDevice_" + index
            Layout.fillWidth: true
            implicitHeight: 60
            radius: 12
            color: AppTheme.colors.surface
            border.width: 1
            border.color: AppTheme.colors.border
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 12
                SoftIconWell { iconName: "smartphone"; diameter: 36; iconSize: 18 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppLabel { text: entry.device.name; style: AppTypography.titleSmall; Layout.fillWidth: true }
                    AppLabel {
                        text: entry.device.ip + " · " + entry.device.platform
                        color: AppTheme.colors.textSecondary
                        style: AppTypography.small
                        Layout.fillWidth: true
                    }
                }
                AppLabel {
                    visible: entry.device.deviceId === panel.connectedDeviceId
                    text: qsTr("Connected", "nearby phone: the one paired now")
                    color: AppTheme.colors.success
                    weight: 600
                }
                AppButton {
                    objectName: "connectButton"
                    visible: entry.device.deviceId !== panel.connectedDeviceId
                    compact: true
                    text: qsTr("Connect", "button: ask this nearby phone to pair")
                    enabled: !panel.connecting
                    onClicked: panel.connectTo(entry.device)
                }
            }
        }
        // qmllint enable unqualified
    }
}
