#pragma once

#include "core/platform/desktop_platform.h"

namespace kestrelink {

// The operating system's own means: the native folder and file dialogs, QDesktopServices, the file manager's
// D-Bus interface on Linux (explorer on Windows) and the desktop's firewall tool.
class SystemDesktopPlatform : public DesktopPlatform {
public:
    QCoro::Task<std::optional<QString>> pickDirectory(QString title) override;
    QCoro::Task<QStringList> pickFiles(QString title) override;
    QCoro::Task<bool> openPath(QString path) override;
    QCoro::Task<bool> revealFile(QString path) override;
    QCoro::Task<bool> showFolder(QString path) override;
    QCoro::Task<bool> openFirewallSettings() override;
};

} // namespace kestrelink
