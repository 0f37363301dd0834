pragma Singleton
import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

// How an item got the keyboard focus, for the kinds of item that know it: controls, text fields and
// the app's own surfaces (HoverSurface).
QtObject {
    // The reason the item last took the focus, or Qt.OtherFocusReason for an item that does not say.
    function reasonOf(item) {
        const control = item as T.Control
        if (control)
            return control.focusReason
        const field = item as T.TextField
        if (field)
            return field.focusReason
        const surface = item as HoverSurface
        return surface ? surface.focusReason : Qt.OtherFocusReason
    }

    // Whether the item shows the keyboard focus: controls by `visualFocus`, surfaces by `focused`.
    function showsFocus(item) {
        const control = item as T.Control
        const surface = item as HoverSurface
        return (control !== null && control.visualFocus) || (surface !== null && surface.focused)
    }

    // Marks the item's focus as taken by the mouse, so that it does not show it.
    function markMouse(item) {
        const control = item as T.Control
        const field = item as T.TextField
        const surface = item as HoverSurface
        if (control)
            control.focusReason = Qt.MouseFocusReason
        else if (field)
            field.focusReason = Qt.MouseFocusReason
        else if (surface)
            surface.focusReason = Qt.MouseFocusReason
    }
}
