import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// The ring with the whole queue's progress, the title, the count line and the active file. Stacked
// and centred when narrow, else the ring on the left and the texts on the right.
AppCard {
    id: hero
    property var page
    readonly property bool stacked: width < 560

    GridLayout {
        width: parent.width
        columns: hero.stacked ? 1 : 2
        columnSpacing: 28
        rowSpacing: 16
        TransferProgressRing {
            objectName: "transferProgressRing"
            Layout.alignment: hero.stacked ? Qt.AlignHCenter : Qt.AlignVCenter
            progress: hero.page.stats.progress
            percent: hero.page.stats.percent
            bytesText: hero.page.bytesLine
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 6
            readonly property int textAlignment: hero.stacked ? Text.AlignHCenter : Text.AlignLeft
            AppLabel {
                objectName: "heroTitle"
                Layout.fillWidth: true
                horizontalAlignment: parent.textAlignment
                text: hero.page.heroTitle
                style: AppTypography.title
                weight: 800
            }
            AppLabel {
                objectName: "heroCountLine"
                Layout.fillWidth: true
                horizontalAlignment: parent.textAlignment
                text: hero.page.countLine
                style: AppTypography.titleSmall
                color: AppTheme.colors.primary
                weight: 700
            }
            AppLabel {
                objectName: "heroActiveLine"
                visible: hero.page.activeLine !== ""
                Layout.fillWidth: true
                horizontalAlignment: parent.textAlignment
                text: hero.page.activeLine
                style: AppTypography.small
                color: AppTheme.colors.textMuted
            }
            AppLabel {
                objectName: "heroActiveName"
                visible: hero.page.activeName !== ""
                Layout.fillWidth: true
                horizontalAlignment: parent.textAlignment
                text: hero.page.activeName
                weight: 600
            }
        }
    }
}
