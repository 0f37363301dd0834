import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

// A modal dialog on `surface` with corner radius 16, title in the title style. It lies in the window's
// popup layer wherever it is declared (a dialog made by a loader has a 0x0 parent), takes the keyboard
// focus when it opens and hands it back to the control that had it when it closes.
T.Dialog {
    id: control
    parent: T.Overlay.overlay
    modal: true
    focus: true
    anchors.centerIn: parent
    padding: 24
    topPadding: 20
    width: Math.min(460, parent ? parent.width - 48 : 460)
    implicitHeight: header.implicitHeight + contentItem.implicitHeight + footer.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape

    background: Rectangle {
        radius: 16
        color: AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.border
    }
    header: AppLabel {
        text: control.title
        style: AppTypography.title
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
        visible: text !== ""
        wrapMode: Text.WordWrap
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.28) }

    // The item that had the keyboard focus before the dialog opened, and whether it showed it (it was
    // reached by the keyboard): it shows it again when the focus comes back.
    property Item _opener: null
    property bool _openerShowedFocus: false
    onAboutToShow: {
        const window = control.parent ? control.parent.Window.window : null
        _opener = window ? window.activeFocusItem : null
        _openerShowedFocus = _opener !== null && FocusReasons.showsFocus(_opener)
    }
    onClosed: {
        if (_opener && _opener.visible && _opener.enabled) {
            // A mouse user's control takes the focus back without showing it.
            _opener.forceActiveFocus(_openerShowedFocus ? Qt.TabFocusReason : Qt.MouseFocusReason)
            if (!_openerShowedFocus)
                FocusReasons.markMouse(_opener)
        }
        _opener = null
    }
}
