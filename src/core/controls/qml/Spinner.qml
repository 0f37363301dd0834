import QtQuick
import Kestrelink.Controls

// A small spinning progress indicator.
Item {
    id: spinner
    property color color: AppTheme.colors.primary
    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Busy")
    AppIcon {
        anchors.fill: parent
        name: "autorenew"
        size: parent.width
        color: parent.color
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
