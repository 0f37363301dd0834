import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls
import Kestrelink.SendFiles

// Where an empty queue invites files: a dashed frame around a clickable picture and a "Choose Files"
// button. A click on the picture chooses only while the zone is enabled; the button always does.
Item {
    id: zone
    signal choose()
    // Whether a click on the picture chooses; the button always does.
    property bool chooseEnabled: true
    implicitHeight: 300

    DashedRRectPainter {
        id: frame
        objectName: "dropZoneFrame"
        anchors.centerIn: parent
        width: Math.min(560, parent.width)
        height: Math.min(parent.height, Math.max(content.implicitHeight + 48, 260))
        color: AppTheme.colors.primary
    }

    ColumnLayout {
        id: content
        anchors.centerIn: frame
        width: frame.width - 48
        spacing: 16
        HoverSurface {
            objectName: "dropZoneArea"
            Layout.fillWidth: true
            implicitHeight: texts.implicitHeight
            activeFocusOnTab: zone.chooseEnabled
            Accessible.name: qsTr("Choose files to send")
            onTapped: if (zone.chooseEnabled) zone.choose()
            ColumnLayout {
                id: texts
                width: parent.width
                spacing: 8
                DropZoneIllustration { Layout.alignment: Qt.AlignHCenter }
                AppLabel {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: texts.width
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Drag & drop files here")
                    style: AppTypography.title
                    weight: 700
                }
                AppLabel {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: texts.width
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Click this area or use Choose Files")
                    style: AppTypography.small
                    color: AppTheme.colors.textMuted
                }
            }
        }
        AppButton {
            objectName: "chooseFilesButton"
            Layout.alignment: Qt.AlignHCenter
            tone: "accent"
            iconName: "add"
            text: qsTr("Choose Files")
            onClicked: zone.choose()
        }
    }
}
