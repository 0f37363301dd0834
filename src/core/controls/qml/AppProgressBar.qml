import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

T.ProgressBar {
    id: control
    property color barColor: AppTheme.colors.primary
    implicitWidth: 200
    implicitHeight: 6
    // A screen reader says how far it has come.
    Accessible.name: indeterminate ? qsTr("In progress") : qsTr("%1%").arg(Math.round(position * 100))
    background: Rectangle {
        radius: height / 2
        color: AppTheme.colors.primaryTint
    }
    contentItem: Item {
        clip: true
        Rectangle {
            visible: !control.indeterminate
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: control.barColor
        }
        Rectangle {
            visible: control.indeterminate
            width: parent.width * 0.3
            height: parent.height
            radius: height / 2
            color: control.barColor
            NumberAnimation on x {
                running: control.indeterminate && control.visible
                from: -control.contentItem.width * 0.3
                to: control.width
                duration: 1200
                loops: Animation.Infinite
            }
        }
    }
}
