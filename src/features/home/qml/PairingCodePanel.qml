import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// The six-digit code, its refresh and its countdown.
ColumnLayout {
    id: panel
    objectName: "codePanel"
    property string code: ""
    property string countdown: ""
    signal refresh()
    spacing: 14

    // No wider than the panel: a longer hint wraps.
    RowLayout {
        Layout.maximumWidth: parent.width
        spacing: 12
        SoftIconWell { iconName: "smartphone" }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppLabel { text: qsTr("Pairing code"); style: AppTypography.title; Layout.fillWidth: true }
            AppLabel {
                text: qsTr("Enter this code on your phone")
                color: AppTheme.colors.textSecondary
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
            }
        }
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: 48 * cells.scale
        Row {
            id: cells
            objectName: "codeCells"
            spacing: 6
            transformOrigin: Item.TopLeft
            scale: Math.min(1, panel.width / implicitWidth)
            Repeater {
                model: ScreenRules.codeCells(panel.code)
                delegate: Rectangle {
                    id: cell
                    required property string modelData
                    width: 40
                    height: 48
                    radius: 10
                    color: AppTheme.colors.surfaceMuted
                    border.width: 1
                    border.color: AppTheme.colors.border
                    AppLabel {
                        anchors.centerIn: parent
                        text: cell.modelData
                        style: AppTypography.headlineMedium
                        weight: 700
                    }
                }
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Pairing code %1").arg(panel.code)
        }
    }
    AppButton {
        objectName: "refreshCodeButton"
        variant: "outlined"
        compact: true
        iconName: "refresh"
        text: qsTr("Refresh code")
        onClicked: panel.refresh()
    }
    Text {
        objectName: "countdownText"
        textFormat: Text.StyledText
        font.pixelSize: 14
        color: AppTheme.colors.textSecondary
        text: qsTr("This code will expire in %1")
              .arg("<b><font color=\"" + AppTheme.colors.primary + "\">" + panel.countdown + "</font></b>")
    }
}
