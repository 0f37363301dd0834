#pragma once

class QWindow;

namespace kestrelink {

// The main window's size and place between runs, kept with the app's own settings (QSettings, e.g.
// ~/.config/Kestrelink/Kestrelink.conf), not in the state files.
class WindowPlacement {
public:
    // Puts the window where it was when that place still lies on a screen, and at least its minimum
    // size; maximised again when it was. Nothing is stored yet: nothing changes.
    static void restore(QWindow &window);
    static void save(const QWindow &window);
};

} // namespace kestrelink
