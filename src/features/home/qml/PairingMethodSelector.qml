import QtQuick
import QtQuick.Layouts
import Kestrelink.Controls

// Three segments: Nearby, QR Code, Pairing Code.
Rectangle {
    id: selector
    property string method: "nearby"
    signal choose(string method)
    implicitHeight: 42
    radius: 10
    color: AppTheme.colors.surface
    border.width: 1
    border.color: AppTheme.colors.border
    Accessible.role: Accessible.PageTabList

    // The arrow keys move to the neighbouring segment and choose it, as in any row of tabs.
    function _step(from, by) {
        const next = (from + by + methods.count) % methods.count
        methods.itemAt(next).forceActiveFocus(Qt.TabFocusReason)
        selector.choose(methods.model[next].method)
    }

    // Equal segments while every label fits in its share; otherwise each as wide as its label needs.
    readonly property bool equalSegments: {
        const share = (width - 2 * 3 - (methods.count - 1) * 3) / Math.max(1, methods.count) - 12
        for (let i = 0; i < methods.count; ++i) {
            const segment = methods.itemAt(i)
            if (segment && segment.labelWidth > share)
                return false
        }
        return true
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 3
        spacing: 3
        Repeater {
            id: methods
            model: [
                { method: "nearby", label: qsTr("Nearby", "pairing method: phones found on the network"), icon: "radar" },
                { method: "qrCode", label: qsTr("QR Code"), icon: "qr_code_2" },
                { method: "pairingCode", label: qsTr("Pairing Code"), icon: "pin" }
            ]
            // The delegate reads the selector by its id: Qt 6.4's qmllint finds no id outside a Component
            // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
            // qmllint disable unqualified
            delegate: HoverSurface {
                id: segment
                required property var modelData
                required property int index
                readonly property bool chosen: selector.method === modelData.method
                readonly property real labelWidth: segmentLabel.implicitWidth
                objectName: "method_" + modelData.method
                Layout.fillWidth: true
                Layout.preferredWidth: selector.equalSegments ? -1 : labelWidth + 12
                // A label of one word keeps its width; one of several words may take two lines.
                Layout.minimumWidth: selector.equalSegments || modelData.label.indexOf(" ") >= 0 ? 0 : labelWidth + 12
                Layout.fillHeight: true
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.checked: chosen
                onTapped: selector.choose(modelData.method)
                Keys.onLeftPressed: selector._step(index, -1)
                Keys.onRightPressed: selector._step(index, 1)
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: parent.chosen ? AppTheme.colors.primarySoft
                         : (parent.hovered || parent.focused) ? AppTheme.colors.surfaceMuted : "transparent"
                    border.width: parent.chosen ? 1 : 0
                    border.color: AppTheme.colors.primary
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    AppIcon {
                        // Narrow segments keep only their labels.
                        visible: parent.parent.width > 130
                        name: segment.modelData.icon
                        size: 18
                        color: segment.chosen ? AppTheme.colors.primary : AppTheme.colors.textSecondary
                    }
                    AppLabel {
                        id: segmentLabel
                        width: Math.min(implicitWidth, parent.parent.width - 12)
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        horizontalAlignment: Text.AlignHCenter
                        text: segment.modelData.label
                        style: AppTypography.labelMedium
                        color: segment.chosen ? AppTheme.colors.primary : AppTheme.colors.textSecondary
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
