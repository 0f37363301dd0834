#include "firewall_helper.h"

#include "core/utils/io_error.h"

namespace kestrelink {

QCoro::Task<> FirewallHelper::openFirewallSettings() const
{
    if (!co_await _platform.openFirewallSettings()) {
        throw IoError(QStringLiteral("No firewall settings tool is available"));
    }
}

} // namespace kestrelink
