import QtQuick

// A focusable, clickable area that knows whether it is hovered or shows keyboard focus. Clicks and
// the keyboard's activate keys (Space, Enter) run `tapped`.
FocusScope {
    id: surface
    signal tapped()
    readonly property bool hovered: mouse.containsMouse
    readonly property bool focused: activeFocus && focusReason !== Qt.MouseFocusReason
    property int focusReason: Qt.OtherFocusReason
    activeFocusOnTab: true
    // The corner radius of what the surface draws, which its focus ring follows.
    property real focusRingRadius: 8
    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (surface.enabled) surface.tapped()
    onActiveFocusChanged: if (!activeFocus) focusReason = Qt.OtherFocusReason
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            surface.tapped()
            event.accepted = true
        }
    }
    FocusRing {
        z: 10
        inset: 1
        shown: surface.focused
        targetRadius: surface.focusRingRadius
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: { surface.focusReason = Qt.MouseFocusReason; surface.forceActiveFocus() }
        onClicked: surface.tapped()
    }
}
