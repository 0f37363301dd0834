import QtQuick
import QtQuick.Layouts
import Kestrelink
import Kestrelink.Controls

Rectangle {
    id: sidebar
    property string selected: "home"
    signal select(string destination)
    signal privacy()

    color: AppTheme.colors.surfaceMuted
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: AppTheme.colors.border
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        anchors.rightMargin: 15
        spacing: 12
        RowLayout {
            spacing: 10
            KestrelinkMark { size: 36 }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                AppLabel { text: "Kestrelink"; style: AppTypography.title; Layout.fillWidth: true }
                AppLabel { text: qsTr("Desktop", "sidebar: under the product name"); style: AppTypography.small; color: AppTheme.colors.textMuted }
            }
        }
        ListView {
            objectName: "navigation"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            spacing: 4
            clip: true
            model: [
                { destination: "home", label: qsTr("Home", "sidebar: the Home screen"), icon: "home" },
                { destination: "receivedFiles", label: qsTr("Received Files"), icon: "folder" },
                { destination: "sendFiles", label: qsTr("Send Files"), icon: "send" },
                { destination: "connection", label: qsTr("Connection", "sidebar: the Connection screen"), icon: "devices" },
                { destination: "settings", label: qsTr("Settings", "sidebar: the Settings screen"), icon: "settings" }
            ]
            // The delegate reads the sidebar by its id: Qt 6.4's qmllint finds no id outside a Component
            // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
            // qmllint disable unqualified
            delegate: DesktopNavigationItem {
                required property var modelData
                width: ListView.view.width
                objectName: "nav_" + modelData.destination
                iconName: modelData.icon
                label: modelData.label
                selected: sidebar.selected === modelData.destination
                onTapped: sidebar.select(modelData.destination)
            }
            // qmllint enable unqualified
        }
        PrivacyNotice {
            Layout.fillWidth: true
            onLearnMore: sidebar.privacy()
        }
        RowLayout {
            spacing: 10
            StatusDot { color: AppTheme.colors.success }
            ColumnLayout {
                spacing: 0
                AppLabel { text: qsTr("Ready", "sidebar: the app is running"); weight: 600 }
                AppVersionLabel {}
            }
        }
    }
}
