import QtQuick
import Kestrelink.Controls

// A Material icon by its ligature name ("home", "folder", …).
Text {
    property string name
    property real size: 20
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    color: AppTheme.colors.textSecondary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
