import QtQuick

// The logo, clipped to a rounded square.
Item {
    property real size: 36
    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Kestrelink"
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: 0.22 * parent.size
        clip: true
        color: "transparent"
        Image {
            anchors.fill: parent
            source: "qrc:/Kestrelink/Controls/assets/app_logo.png"
            fillMode: Image.PreserveAspectCrop
            smooth: true
            mipmap: true
        }
    }
}
