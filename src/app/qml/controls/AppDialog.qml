import QtQuick
import QtQuick.Templates as T
import Kestrelink

// A modal dialog on `surface` with corner radius 16, title in the title style.
T.Dialog {
    id: control
    modal: true
    anchors.centerIn: T.Overlay.overlay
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
}
