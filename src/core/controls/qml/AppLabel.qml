import QtQuick
import Kestrelink.Controls

// Text in the body style and main text colour unless told otherwise: `style` picks the size and
// weight of the theme's text styles, `weight` overrides the weight. An `alert` (an error line) has
// the alert role, which a screen reader announces when the line appears.
Text {
    property font style: AppTypography.body
    property int weight: style.weight
    property bool alert: false
    font.pixelSize: style.pixelSize
    font.weight: weight
    color: AppTheme.colors.textPrimary
    elide: Text.ElideRight
    Accessible.role: alert ? Accessible.AlertMessage : Accessible.StaticText
    Accessible.name: text
}
