import QtQuick
import QtQuick.Templates as T
import Kestrelink.Controls

// The theme's buttons: "filled", "outlined" or "text"; `tone` "danger" colours an outlined one red,
// "accent" fills a filled one with the accent colour. `busy` turns the leading icon into a spinner.
T.Button {
    id: control
    property string variant: "filled"
    property string tone: ""
    property string iconName: ""
    // An icon after the label (16), such as "open_in_new" for a link that leaves the app.
    property string trailingIconName: ""
    property bool compact: false
    property bool busy: false

    readonly property var c: AppTheme.colors
    readonly property color onColor: tone === "accent" ? "#ffffff" : (AppTheme.dark ? "#141414" : c.surface)
    readonly property color contentColor: {
        if (variant === "filled")
            return onColor
        if (!enabled)
            return c.textDisabled
        if (tone === "danger")
            return c.danger
        if (variant === "text")
            return AppTheme.dark ? "#81a1c1" : c.primary
        return down ? c.primaryStrong : c.primary
    }

    implicitWidth: Math.max(compact ? 0 : 64, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: compact ? 32 : 40
    leftPadding: variant === "text" ? 10 : 16
    rightPadding: leftPadding
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    font: variant === "text" ? AppTypography.labelMedium : AppTypography.labelLarge
    Accessible.name: text
    // A screen reader's Press is a click (the template leaves it unhandled).
    Accessible.onPressAction: if (control.enabled) control.clicked()
    // Enter activates it as Space does.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Row {
        spacing: 6
        Item {
            visible: control.iconName !== ""
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            AppIcon {
                visible: !control.busy
                name: control.iconName
                size: 18
                color: control.contentColor
                anchors.centerIn: parent
            }
            Spinner {
                visible: control.busy
                width: 16
                height: 16
                color: control.contentColor
                anchors.centerIn: parent
            }
        }
        Text {
            text: control.text
            font: control.font
            color: control.contentColor
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
        }
        AppIcon {
            visible: control.trailingIconName !== ""
            name: control.trailingIconName
            size: 16
            color: control.contentColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Rectangle {
        radius: 10
        color: {
            if (control.variant === "filled")
                return control.enabled ? (control.tone === "danger" ? control.c.danger : control.tone === "accent" ? control.c.accent : control.c.primary)
                                        : control.c.textDisabled
            if (control.variant === "outlined") {
                if (control.down)
                    return control.c.primarySoft
                if (control.hovered || control.visualFocus)
                    return control.c.surfaceMuted
                return control.c.surface
            }
            return (control.hovered || control.visualFocus || control.down)
                    ? Qt.rgba(control.c.primary.r, control.c.primary.g, control.c.primary.b, 0.08) : "transparent"
        }
        border.width: control.variant === "outlined" ? 1 : 0
        border.color: control.tone === "danger" ? control.c.danger : (control.visualFocus ? control.c.primary : control.c.borderStrong)
        opacity: control.variant === "filled" && control.down ? 0.9 : 1
        FocusRing { shown: control.visualFocus; targetRadius: 10 }
    }
}
