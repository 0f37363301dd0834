import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrelink.Controls

// A phone asks to pair: Accept or Reject. A click outside does not close it; Esc rejects.
AppDialog {
    id: dialog
    objectName: "pairRequestDialog"
    property var request
    signal answered(var accepted)
    property var _answer: undefined
    closePolicy: T.Popup.CloseOnEscape
    onAboutToShow: _answer = undefined
    onClosed: answered(_answer)

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            spacing: 12
            SoftIconWell { iconName: "smartphone"; diameter: 40; iconSize: 20 }
            AppLabel { text: qsTr("Connection request"); style: AppTypography.title }
        }
        AppLabel {
            objectName: "pairRequestText"
            Layout.fillWidth: true
            text: qsTr("%1 wants to connect to this computer.").arg(dialog.request ? dialog.request.name : "")
            wrapMode: Text.WordWrap
        }
        AppLabel {
            objectName: "pairRequestDetail"
            text: dialog.request ? dialog.request.platform + " · " + dialog.request.ipAddress : ""
            style: AppTypography.small
            color: AppTheme.colors.textMuted
        }
        AppLabel {
            Layout.fillWidth: true
            text: qsTr("Accept only if you recognize this phone on your Wi-Fi.")
            color: AppTheme.colors.textSecondary
            wrapMode: Text.WordWrap
        }
    }
    footer: Item {
        implicitHeight: 68
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            AppButton {
                objectName: "rejectPairButton"
                variant: "outlined"
                tone: "danger"
                text: qsTr("Reject", "button: refuse the phone's pairing request")
                onClicked: { dialog._answer = false; dialog.close() }
            }
            AppButton {
                objectName: "acceptPairButton"
                text: qsTr("Accept", "button: pair with the phone that asks")
                onClicked: { dialog._answer = true; dialog.close() }
            }
        }
    }
}
