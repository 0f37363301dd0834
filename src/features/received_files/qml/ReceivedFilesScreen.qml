import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import QtQuick.Controls as Controls
import Kestrelink.Controls
import Kestrelink.ReceivedFiles
import Kestrelink.Transfer

// Every received file as a table to search, filter and sort, or an empty state with a guide.
Item {
    id: screen
    objectName: "receivedFilesScreen"
    readonly property alias model: files
    readonly property bool narrow: width < 760
    // The narrowest the table's columns get before it scrolls sideways.
    readonly property real minimumTableWidth: 720

    // Qt 6.4's qmllint cannot tell that the model is an object: its base class is a class template,
    // which the QML type registration does not name.
    ReceivedFilesModel { // qmllint disable property
        id: files
        objectName: "receivedFilesModel" // qmllint disable type
        store: ReceivedFilesStore
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 20

        // Title on the left; search and filter on the right, under each other when narrow.
        GridLayout {
            Layout.fillWidth: true
            columns: screen.narrow ? 1 : 2
            columnSpacing: 16
            rowSpacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                AppLabel { text: qsTr("Received Files"); style: AppTypography.headlineMedium; Layout.fillWidth: true }
                AppLabel {
                    text: qsTr("All files you've received from your phone.")
                    color: AppTheme.colors.textSecondary
                    Layout.fillWidth: true
                }
            }
            Flow {
                Layout.alignment: screen.narrow ? Qt.AlignLeft : Qt.AlignRight | Qt.AlignVCenter
                Layout.fillWidth: screen.narrow
                spacing: 10
                Rectangle {
                    width: 200
                    height: 38
                    radius: 10
                    color: AppTheme.colors.surface
                    border.width: search.activeFocus ? 2 : 1
                    border.color: search.activeFocus ? AppTheme.colors.primary : AppTheme.colors.border
                    AppIcon {
                        id: searchIcon
                        name: "search"
                        size: 18
                        color: AppTheme.colors.textMuted
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    T.TextField {
                        id: search
                        objectName: "searchField"
                        anchors.left: searchIcon.right
                        anchors.right: parent.right
                        anchors.leftMargin: 6
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        font: AppTypography.body
                        color: AppTheme.colors.textPrimary
                        selectionColor: AppTheme.colors.primarySoft
                        placeholderText: qsTr("Search", "placeholder: search the received files")
                        placeholderTextColor: AppTheme.colors.textMuted
                        Accessible.name: qsTr("Search", "placeholder: search the received files")
                        onTextChanged: files.searchText = text
                        AppLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: search.text === "" && !search.activeFocus
                            text: search.placeholderText
                            color: AppTheme.colors.textMuted
                        }
                    }
                }
                AppButton {
                    id: filterButton
                    objectName: "filterButton"
                    variant: "outlined"
                    compact: true
                    iconName: "filter_list"
                    text: files.filterLabel + "  ▾"
                    onClicked: filterMenu.open()
                    AppToolTip { visible: filterButton.hovered; text: qsTr("Filter files") }
                    T.Popup {
                        id: filterMenu
                        objectName: "filterMenu"
                        y: filterButton.height + 4
                        padding: 6
                        // A template popup takes no size from what it holds.
                        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
                        // The keyboard goes into the menu (Tab, Up and Down move, Space chooses, Esc
                        // closes) and back to the button after.
                        focus: true
                        property bool _openedByKeyboard: false
                        // The entries: the menu's content is made as the menu is, and names no ids.
                        property Repeater _entries: null
                        onAboutToShow: _openedByKeyboard = filterButton.visualFocus
                        onOpened: _entries.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
                        onClosed: filterButton.forceActiveFocus(_openedByKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
                        background: Rectangle {
                            radius: 12
                            color: AppTheme.colors.surface
                            border.width: 1
                            border.color: AppTheme.colors.border
                        }
                        contentItem: Column {
                            Repeater {
                                model: files.filterMenu()
                                Component.onCompleted: filterMenu._entries = this
                                // The delegate reads the menu by its id: Qt 6.4's qmllint finds no id outside a Component
                                // (ComponentBehavior: Bound, which would let it, comes with Qt 6.5).
                                // qmllint disable unqualified
                                delegate: HoverSurface {
                                    required property var modelData
                                    required property int index
                                    objectName: "filter_" + modelData.value
                                    Accessible.role: Accessible.RadioButton
                                    Accessible.name: modelData.entry
                                    Accessible.checked: files.filter === modelData.value
                                    Keys.onUpPressed: if (index > 0) filterMenu._entries.itemAt(index - 1).forceActiveFocus(Qt.TabFocusReason)
                                    Keys.onDownPressed: if (index < filterMenu._entries.count - 1) filterMenu._entries.itemAt(index + 1).forceActiveFocus(Qt.TabFocusReason)
                                    width: 180
                                    height: 36
                                    onTapped: { files.filter = modelData.value; filterMenu.close() }
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: 8
                                        visible: parent.hovered || parent.focused
                                        color: AppTheme.colors.surfaceMuted
                                    }
                                    AppIcon {
                                        name: "check"
                                        size: 18
                                        color: AppTheme.colors.primary
                                        visible: files.filter === parent.modelData.value
                                        x: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    AppLabel {
                                        x: 34
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: parent.modelData.entry
                                    }
                                }
                                // qmllint enable unqualified
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 16
            color: AppTheme.colors.surface
            border.width: 1
            border.color: AppTheme.colors.border
            clip: true

            // Below its minimum width the table keeps its columns readable and scrolls sideways.
            Flickable {
                id: tableArea
                objectName: "tableArea"
                anchors.fill: parent
                anchors.margins: 1
                visible: files.count > 0
                clip: true
                contentWidth: Math.max(width, screen.minimumTableWidth)
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                Controls.ScrollBar.horizontal: Controls.ScrollBar {
                    objectName: "tableScrollBar"
                    policy: tableArea.contentWidth > tableArea.width ? Controls.ScrollBar.AlwaysOn
                                                                     : Controls.ScrollBar.AlwaysOff
                }

                ColumnLayout {
                    width: tableArea.contentWidth
                    height: tableArea.height
                    spacing: 0

                    ReceivedFilesTableRow {
                        objectName: "tableHeader"
                        Layout.fillWidth: true
                        header: true
                        nameSortIcon: files.nameSortIcon
                        receivedSortIcon: files.receivedSortIcon
                        onNameClicked: files.clickName()
                        onReceivedClicked: files.clickReceived()
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.colors.border }
                    ListView {
                        id: table
                        objectName: "receivedTable"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: files
                        boundsBehavior: Flickable.StopAtBounds
                        // A row that scrolls out of sight is kept and shown again with another entry
                        // rather than made anew.
                        reuseItems: true
                        delegate: ReceivedFilesTableRow {
                            required property var model
                            // Whether the view keeps the row for reuse, out of sight where it last was.
                            property bool pooled: false
                            // Whether any of the row lies within the view's window.
                            readonly property bool inSight: !pooled && y + height > ListView.view.contentY
                                                            && y < ListView.view.contentY + ListView.view.height
                            width: ListView.view.width
                            // A row kept for reuse leaves with the keyboard focus, as one destroyed would,
                            // so that it does not come back with it showing another entry.
                            ListView.onPooled: {
                                pooled = true
                                if (activeFocus)
                                    focus = false
                            }
                            ListView.onReused: pooled = false
                            index: model.index
                            fileId: model.fileId
                            name: model.name
                            isNew: model.isNew
                            isFavorite: model.isFavorite
                            typeIcon: model.typeIcon
                            typeLabel: model.typeLabel
                            sizeText: model.sizeText
                            receivedText: model.receivedText
                            sourceDevice: model.sourceDevice
                            // A preview is decoded only for a row in sight.
                            preview: inSight ? model.preview : ""
                            onOpen: (id) => files.open(id)
                            onReveal: (id) => files.reveal(id)
                            onToggleFavorite: (id) => files.toggleFavorite(id)
                            onRemove: (id, name) => screen.confirmDelete(id, name)
                            // Up and Down move between rows, also from a row's buttons.
                            Keys.onUpPressed: (event) => event.accepted = screen._focusRow(index - 1)
                            Keys.onDownPressed: (event) => event.accepted = screen._focusRow(index + 1)
                        }
                    }
                }
            }

            // Nothing to list: no files yet, or none that match.
            ColumnLayout {
                objectName: "emptyState"
                visible: files.count === 0
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 48)
                spacing: 12
                PhoneToDesktopPicture {
                    Layout.alignment: Qt.AlignHCenter
                    color: AppTheme.colors.primary
                }
                AppLabel {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("No files yet.")
                    style: AppTypography.title
                    weight: Font.Bold
                }
                AppLabel {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                    text: qsTr("Send a scan or any file from your phone. It will appear here.")
                    color: AppTheme.colors.textSecondary
                }
                AppButton {
                    objectName: "howToSendButton"
                    Layout.alignment: Qt.AlignHCenter
                    variant: "outlined"
                    iconName: "send"
                    text: qsTr("How to send files")
                    onClicked: howToDialog.open()
                }
            }
        }
    }

    // Whether there was a row to move to.
    function _focusRow(index) {
        if (index < 0 || index >= table.count)
            return false
        table.positionViewAtIndex(index, ListView.Contain)
        const row = table.itemAtIndex(index)
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
        return row !== null
    }

    property string _deleteId: ""
    function confirmDelete(id, name) {
        _deleteId = id
        deleteDialog.question = files.deleteQuestion(name)
        deleteDialog.open()
    }

    AppDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        property string question
        title: qsTr("Delete file?")
        // Clicking outside counts as Cancel.
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        contentItem: AppLabel {
            objectName: "deleteQuestion"
            text: deleteDialog.question
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            rightPadding: 16
            bottomPadding: 16
            spacing: 8
            AppButton {
                objectName: "confirmDeleteButton"
                tone: "danger"
                text: qsTr("Delete", "button: delete the received file")
                onClicked: {
                    deleteDialog.close()
                    files.remove(screen._deleteId)
                }
            }
            AppButton {
                objectName: "cancelDeleteButton"
                variant: "text"
                text: qsTr("Cancel", "button: keep the received file")
                onClicked: deleteDialog.close()
            }
        }
    }

    AppDialog {
        id: howToDialog
        objectName: "howToDialog"
        title: qsTr("How to send files")
        contentItem: AppLabel {
            text: qsTr("1. Pair your phone with this PC from the Connection or Home tab.\n2. Scan a document on your phone.\n3. Tap Save & Send to Desktop.\n4. Accept the transfer here — the file will appear in this list.")
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            lineHeight: 1.4
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            rightPadding: 16
            bottomPadding: 16
            AppButton {
                objectName: "howToCloseButton"
                variant: "text"
                text: qsTr("Got it")
                onClicked: howToDialog.close()
            }
        }
    }
}
