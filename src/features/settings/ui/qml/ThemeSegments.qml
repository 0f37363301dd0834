import QtQuick
import Kestrelink.Controls

// Light, Dark and System as one compact outlined control; the selected segment is filled.
Rectangle {
    id: segments
    property string selected: "system"
    signal chosen(string mode)

    readonly property var options: [
        { mode: "light", label: qsTr("Light", "theme mode"), icon: "light_mode" },
        { mode: "dark", label: qsTr("Dark", "theme mode"), icon: "dark_mode" },
        { mode: "system", label: qsTr("System", "theme mode: follow the system"), icon: "contrast" }
    ]
    // The arrow keys move to the neighbouring segment and choose it, as in a group of radio buttons.
    function _step(from, by) {
        const next = (from + by + modes.count) % modes.count
        modes.itemAt(next).forceActiveFocus(Qt.TabFocusReason)
        segments.chosen(segments.options[next].mode)
    }

    implicitWidth: row.implicitWidth + 2
    implicitHeight: 34
    width: implicitWidth
    height: implicitHeight
    radius: 10
    color: "transparent"
    clip: true

    Row {
        id: row
        x: 1
        y: 1
        height: parent.height - 2
        Repeater {
            id: modes
            model: segments.options
            // The delegate reads the segments by its id: Qt 6.4's qmllint finds no id outside a Component
            // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
            // qmllint disable unqualified
            HoverSurface {
                id: segment
                required property var modelData
                required property int index
                readonly property bool isSelected: segments.selected === modelData.mode
                objectName: "themeSegment_" + modelData.mode
                width: content.implicitWidth + 24
                height: row.height
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checked: isSelected
                onTapped: segments.chosen(modelData.mode)
                Keys.onLeftPressed: segments._step(index, -1)
                Keys.onRightPressed: segments._step(index, 1)
                Rectangle {
                    anchors.fill: parent
                    color: segment.isSelected ? AppTheme.colors.primarySoft
                         : segment.hovered ? AppTheme.colors.surfaceMuted : "transparent"
                    border.width: segment.focused ? 2 : 0
                    border.color: AppTheme.colors.primary
                }
                Rectangle {
                    visible: segment.index > 0
                    width: 1
                    height: parent.height
                    color: AppTheme.colors.border
                }
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 6
                    AppIcon {
                        name: segment.modelData.icon
                        size: 16
                        color: segment.isSelected ? AppTheme.colors.primaryStrong : AppTheme.colors.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    AppLabel {
                        text: segment.modelData.label
                        style: AppTypography.small
                        weight: 600
                        color: segment.isSelected ? AppTheme.colors.primaryStrong : AppTheme.colors.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
    // The outline goes over the segments, so that the selected one does not cover it.
    Rectangle {
        anchors.fill: parent
        radius: segments.radius
        color: "transparent"
        border.width: 1
        border.color: AppTheme.colors.border
    }
}
