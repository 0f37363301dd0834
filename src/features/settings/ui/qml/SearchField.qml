import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

// A rounded search field with a search icon at its start; the outline turns to the primary colour
// while it has focus.
T.TextField {
    id: field
    implicitWidth: 220
    implicitHeight: 40
    leftPadding: 38
    rightPadding: 14
    verticalAlignment: TextInput.AlignVCenter
    font: AppTypography.body
    color: AppTheme.colors.textPrimary
    selectionColor: AppTheme.colors.primarySoft
    placeholderTextColor: AppTheme.colors.textMuted
    selectByMouse: true
    Accessible.name: placeholderText
    // The width the placeholder needs whole, with the icon before it.
    readonly property real placeholderWidth: Math.ceil(placeholderMetrics.advanceWidth) + leftPadding + rightPadding + 2

    TextMetrics {
        id: placeholderMetrics
        font: AppTypography.body
        text: field.placeholderText
    }

    background: Rectangle {
        radius: 22
        color: AppTheme.colors.surface
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? AppTheme.colors.primary : AppTheme.colors.border
        AppLabel {
            x: field.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - field.leftPadding - field.rightPadding
            visible: field.text === "" && !field.activeFocus
            text: field.placeholderText
            color: AppTheme.colors.textMuted
        }
        AppIcon {
            name: "search"
            size: 18
            color: AppTheme.colors.textMuted
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
