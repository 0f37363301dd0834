import QtQuick
import QtQuick.Window
import Kestrelink

Window {
    id: root
    objectName: "mainWindow"
    title: "Kestrelink"
    width: 1180
    height: 760
    minimumWidth: 420
    minimumHeight: 480
    visible: true
    color: AppTheme.colors.background

    Behavior on color {
        ColorAnimation { duration: 200 }
    }
}
