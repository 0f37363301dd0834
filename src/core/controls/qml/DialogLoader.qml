import QtQuick

// A dialog made from its file (`source`) the first time it is opened, so that a window pays nothing
// for the dialogs it does not show.
Loader {
    active: false

    // Opens the dialog, making it first if need be; `properties` are set on it before it opens.
    function open(properties) {
        active = true
        for (const name in properties)
            item[name] = properties[name]
        if (!item.visible)
            item.open()
    }
}
