import QtQuick
import Kestrelink.Controls

// A setting's title and explanation with its control: the control on the right when the row is at
// least 420 wide, else under the texts, aligned left.
Item {
    id: row
    property string title
    property string subtitle
    default property Item control
    readonly property bool stacked: width < 420

    implicitHeight: stacked ? texts.height + 12 + (control ? control.height : 0)
                            : Math.max(texts.height, control ? control.height : 0)

    Column {
        id: texts
        width: row.stacked || !row.control ? row.width : row.width - row.control.width - 16
        spacing: 2
        AppLabel {
            width: parent.width
            text: row.title
            weight: 600
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        AppLabel {
            width: parent.width
            text: row.subtitle
            style: AppTypography.small
            color: AppTheme.colors.textMuted
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
    }

    // The control is given as a property and placed here.
    onControlChanged: if (control) control.parent = row
    Binding {
        target: row.control
        property: "x"
        value: row.stacked ? 0 : row.width - row.control.width
        when: row.control !== null
    }
    Binding {
        target: row.control
        property: "y"
        value: row.stacked ? texts.height + 12 : (row.height - row.control.height) / 2
        when: row.control !== null
    }
}
