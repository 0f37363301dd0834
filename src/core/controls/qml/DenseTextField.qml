import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

// A compact text field of the theme; `digitsOnly` takes whole numbers of at most five digits (ports).
T.TextField {
    id: field
    property bool digitsOnly: false
    property Item trailing: null

    implicitHeight: 36
    leftPadding: 10
    rightPadding: trailing ? trailing.width + 6 : 10
    verticalAlignment: TextInput.AlignVCenter
    font: AppTypography.body
    color: AppTheme.colors.textPrimary
    selectionColor: AppTheme.colors.primarySoft
    selectByMouse: true
    maximumLength: digitsOnly ? 5 : 32767
    validator: digitsOnly ? digits : null
    inputMethodHints: digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone
    Accessible.name: placeholderText

    RegularExpressionValidator { id: digits; regularExpression: /[0-9]{0,5}/ }

    background: Rectangle {
        radius: 8
        color: AppTheme.colors.surface
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? AppTheme.colors.primary : AppTheme.colors.border
    }
    onTrailingChanged: if (trailing) {
        trailing.parent = field
        trailing.anchors.right = field.right
        trailing.anchors.verticalCenter = field.verticalCenter
    }
}
