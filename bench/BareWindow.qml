import QtQuick

Rectangle {
    color: "#f8fafc"
}
