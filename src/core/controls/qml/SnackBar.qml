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
    width: Math.min(label.implicitWidth + 40, parent ? parent.width - 40 : 480)
    height: 48
    radius: 10
    color: AppTheme.dark ? "#262626" : AppTheme.colors.textPrimary
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message
    AppLabel {
        id: label
        objectName: "snackBarText"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        verticalAlignment: Text.AlignVCenter
        text: bar.message
        color: AppTheme.dark ? AppTheme.colors.textPrimary : AppTheme.colors.surface
    }
    Timer { id: hideTimer; onTriggered: bar.message = "" }
}
