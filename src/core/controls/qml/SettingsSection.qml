import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// A card of the settings screens: an icon well and a bold title, then the section's rows.
AppCard {
    id: section
    property string iconName
    property string title
    default property alias rows: body.data
    padding: 18

    ColumnLayout {
        width: section.width - 2 * section.padding
        spacing: 14
        RowLayout {
            spacing: 12
            SoftIconWell { iconName: section.iconName; diameter: 34; iconSize: 17 }
            AppLabel {
                text: section.title
                style: AppTypography.titleSmall
                weight: 700
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 14
        }
    }
}
