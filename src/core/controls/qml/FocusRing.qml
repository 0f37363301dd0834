import QtQuick
import Kestrelink.Controls

// The keyboard focus indicator: a ring in the brand colour just outside the item it marks, drawn
// while `shown` (a control's visualFocus: focus reached by the keyboard, not by a click).
Rectangle {
    property Item target: parent
    property bool shown: false
    // The corner radius of what it surrounds; the ring follows it at its own distance.
    property real targetRadius: 10
    // How far inside the item's edge it lies: negative outside it, positive inside where an ancestor
    // clips.
    property real inset: -3
    anchors.fill: target
    anchors.margins: inset
    radius: Math.max(0, targetRadius - inset)
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: AppTheme.colors.primary
}
