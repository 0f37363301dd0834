import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

T.CheckBox {
    id: control
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    spacing: 8
    implicitWidth: indicator.width + spacing + contentItem.implicitWidth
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
        width: 18
        height: 18
        radius: 4
        anchors.verticalCenter: parent.verticalCenter
        color: control.checked ? AppTheme.colors.primary : AppTheme.colors.surface
        border.width: control.checked ? 0 : 1.4
        border.color: control.visualFocus ? AppTheme.colors.primary : AppTheme.colors.borderStrong
        AppIcon {
            anchors.centerIn: parent
            visible: control.checked
            name: "check"
            size: 16
            color: AppTheme.dark ? "#141414" : AppTheme.colors.surface
        }
        FocusRing { shown: control.visualFocus; targetRadius: 4 }
    }
    contentItem: AppLabel {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        verticalAlignment: Text.AlignVCenter
    }
}
