import QtQuick

// A file's type icon at 32.
Image {
    sourceSize.width: 32
    sourceSize.height: 32
    width: 32
    height: 32
    fillMode: Image.PreserveAspectFit
}
