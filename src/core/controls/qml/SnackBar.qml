import QtQuick
import Kestrelink.Controls

// The window's one snack bar: a new message replaces the one on screen.
Rectangle {
    id: bar
    property string message: ""
    function show(text, milliseconds) {
        message = text
        hideTimer.interval = milliseconds || 4000
        hideTimer.restart()
    }
    function hide() { message = ""; hideTimer.stop() }

    visible: message !== ""
    // One line as wide as it needs; a longer message wraps rather than losing its end.
    width: Math.min(label.implicitWidth + 40, parent ? Math.min(parent.width - 40, 720) : 480)
    height: Math.max(48, label.height + 28)
    radius: 10
    color: AppTheme.dark ? "#262626" : AppTheme.colors.textPrimary
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message
    AppLabel {
        id: label
        objectName: "snackBarText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        text: bar.message
        color: AppTheme.dark ? AppTheme.colors.textPrimary : AppTheme.colors.surface
    }
    Timer { id: hideTimer; onTriggered: bar.message = "" }
}
