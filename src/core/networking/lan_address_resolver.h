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

    // The best candidate address, or none when no interface qualifies: virtual, bridge, tunnel and VPN
    // interfaces are skipped; then an address on an interface that carries the default route comes
    // first, then private ranges (192.168 before 10 before 172.16/12), then Ethernet and Wi-Fi names.
    std::optional<QString> primaryIpv4() const;

    // Whether link-local (169.254.x.x) addresses count as usable.
    enum class LinkLocal { Refused, Accepted };

    // "[::ffff:192.168.1.9]" -> "192.168.1.9", " 10.0.0.7%eth0 " -> "10.0.0.7"; anything else trimmed.
    static QString normalizeIpv4(const QString &text);
    // The text normalised, then isUsableIpv4 with link-local addresses refused.
    static bool isUsableLanIpv4(const QString &text);
    // The text as given is a dotted quad with every part in 0..255, and not 0.0.0.0, 127.0.0.1 or
    // 255.255.255.255 (nor 169.254.x.x unless `linkLocal` accepts it).
    static bool isUsableIpv4(const QString &address, LinkLocal linkLocal);
    // A usable address (as given) in 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16.
    static bool isPrivateLanIpv4(const QString &address);

private:
    NetworkInterfaceSource _source;
};

} // namespace kestrelink
