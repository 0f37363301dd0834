#pragma once

#include "core/platform/desktop_platform.h"

#include <QCoroTask>

namespace kestrelink {

// Opens the system's firewall settings so that the user can let Kestrelink through.
class FirewallHelper {
public:
    explicit FirewallHelper(DesktopPlatform &platform = DesktopPlatform::system()) : _platform(platform) {}

    // Throws IoError when no firewall settings can be started; the caller shows its own message.
    QCoro::Task<> openFirewallSettings() const;

private:
    DesktopPlatform &_platform;
};

} // namespace kestrelink
