import QtQuick
import Kestrelink.Controls

// A card: `surface` fill, 1-pixel `border` outline, corner radius 16.
Rectangle {
    id: card
    default property alias content: inner.data
    property real padding: 20
    color: AppTheme.colors.surface
    radius: 16
    border.width: 1
    border.color: AppTheme.colors.border
    implicitWidth: inner.implicitWidth + 2 * padding
    implicitHeight: inner.implicitHeight + 2 * padding
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: card.padding
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
