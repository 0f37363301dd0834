#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kestrelink {

// One network interface as the address logic sees it: its name, its IP address texts in the order
// the operating system lists them, whether the system marks it as a loopback device, and the metric
// of the IPv4 default route through it (none when no default route leaves through it).
struct NetworkInterfaceInfo {
    QString name;
    QList<QString> addresses;
    bool loopback = false;
    std::optional<int> defaultRouteMetric = std::nullopt;
};

// Where interface listings come from. Production code asks the operating system; tests and sandboxes
// hand in their own list.
using NetworkInterfaceSource = std::function<QList<NetworkInterfaceInfo>()>;

// The operating system's interfaces that are up, with loopback and link-local addresses left out. On
// Linux each carries the metric of its default route, read from the kernel's IPv4 routing table.
QList<NetworkInterfaceInfo> systemNetworkInterfaces();

// The name of the system's interface that holds `address`; empty when none does.
QString interfaceWithAddress(const QString &address);

// The interfaces through which an IPv4 default route leaves, each with the lowest metric of its
// default routes, read from a routing table in the kernel's /proc/net/route text form. Routes that
// are down, and lines that do not parse, are left out.
QHash<QString, int> defaultRouteMetrics(QByteArrayView procNetRoute);

} // namespace kestrelink
