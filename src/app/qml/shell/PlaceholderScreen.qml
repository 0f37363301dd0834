import QtQuick
import Kestrelink

// The screens that are not built yet show their name.
Item {
    property string destination
    readonly property var titles: ({ receivedFiles: "Received Files", sendFiles: "Send Files",
                                     connection: "Connection", settings: "Settings" })
    AppLabel {
        objectName: "placeholderTitle"
        x: 32
        y: 28
        text: parent.titles[parent.destination] || ""
        style: AppTypography.headlineMedium
    }
}
