#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrelink {

// The few actions that reach outside the window: the folder and file choosers, opening with the associated
// application, showing a file or a folder in the file manager, and the firewall settings. Paths are handed
// over as arguments or URLs, never through a command interpreter. Tests substitute their own.
class DesktopPlatform {
public:
    virtual ~DesktopPlatform() = default;

    // The folder the user chose, or none when the dialog was cancelled or failed.
    virtual QCoro::Task<std::optional<QString>> pickDirectory(QString title) = 0;
    // The existing files the user chose (any type, several at once), in the chooser's order; empty
    // when the dialog was cancelled or failed.
    virtual QCoro::Task<QStringList> pickFiles(QString title) = 0;
    // Opens a folder in the file manager, or a file with its associated application. False on failure.
    virtual QCoro::Task<bool> openPath(QString path) = 0;
    // Shows the file selected in the file manager. False when no file manager took the request.
    virtual QCoro::Task<bool> revealFile(QString path) = 0;
    // Opens the folder in the file manager itself, rather than in whatever application the desktop
    // associates with folders. False when no file manager took the request; a platform that cannot
    // ask one says so always, and callers open the folder with `openPath` instead.
    virtual QCoro::Task<bool> showFolder(QString /*path*/) { co_return false; }
    // Starts the system's firewall settings. False when there is none to start.
    virtual QCoro::Task<bool> openFirewallSettings() = 0;

    // The real platform.
    static DesktopPlatform &system();
};

} // namespace kestrelink
