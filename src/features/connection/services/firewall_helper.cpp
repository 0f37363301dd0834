/*
 * Asks the platform to start its firewall settings and turns a false answer into an exception.
 */
#include "firewall_helper.h"

#include "core/utils/io_error.h"

namespace kestrelink {

QCoro::Task<> FirewallHelper::openFirewallSettings() const
{
    const bool started = co_await _platform.openFirewallSettings();
    if (!started) {
        throw IoError(QStringLiteral("No firewall settings tool is available"));
    }
}

} // namespace kestrelink
