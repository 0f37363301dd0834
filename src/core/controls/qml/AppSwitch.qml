import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

T.Switch {
    id: control
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 48
    implicitHeight: 28
    Accessible.name: text
    // A screen reader's Toggle and Press change it as a click does, `toggled` included, which is
    // what the screens listen to.
    Accessible.onToggleAction: _userToggle()
    Accessible.onPressAction: _userToggle()
    // Enter changes it as Space does.
    Keys.onReturnPressed: _userToggle()
    Keys.onEnterPressed: _userToggle()
    function _userToggle() {
        if (!enabled)
            return
        toggle()
        toggled()
        clicked()
    }
    indicator: Rectangle {
        width: 44
        height: 24
        radius: 12
        anchors.verticalCenter: parent.verticalCenter
        color: control.checked ? AppTheme.colors.primary : AppTheme.colors.borderStrong
        border.width: 1
        border.color: control.visualFocus ? AppTheme.colors.primary : AppTheme.colors.border
        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 3
            x: control.checked ? parent.width - width - 3 : 3
            color: control.checked && AppTheme.dark ? AppTheme.colors.textPrimary : AppTheme.colors.surface
            Behavior on x { NumberAnimation { duration: 120 } }
        }
        FocusRing { shown: control.visualFocus; targetRadius: 12 }
    }
}
