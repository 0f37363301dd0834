#pragma once

#include "network_interface_info.h"

#include <QString>

#include <optional>

namespace kestrelink {

// Chooses the IPv4 address under which phones on the LAN reach this computer, and normalises and
// checks address texts that arrive from peers and files.
class LanAddressResolver {
public:
    explicit LanAddressResolver(NetworkInterfaceSource source = systemNetworkInterfaces);

    // The best candidate address, or none when no interface qualifies.
    std::optional<QString> primaryIpv4() const;

    // "[::ffff:192.168.1.9]" -> "192.168.1.9", " 10.0.0.7%eth0 " -> "10.0.0.7"; anything else trimmed.
    static QString normalizeIpv4(const QString &text);
    // Dotted quad with every part in 0..255, and not 0.0.0.0, 127.0.0.1, 255.255.255.255 or 169.254.x.x.
    static bool isUsableLanIpv4(const QString &text);

private:
    NetworkInterfaceSource _source;
};

} // namespace kestrelink
