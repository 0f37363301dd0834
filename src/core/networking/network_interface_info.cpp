/*
 * Lists the system's network interfaces with their addresses and, on Linux, the metric of the
 * default route through each. systemNetworkInterfaces reads the routing table once into a map from
 * interface name to metric, which defaultRouteMetrics parses from plain text, then looks up each
 * interface that is up. interfaceWithAddress stands apart and walks a fresh listing at each call.
 */
#include "network_interface_info.h"

#include <QFile>
#include <QNetworkInterface>

namespace kestrelink {

namespace {

#ifdef Q_OS_LINUX
QHash<QString, int> systemDefaultRouteMetrics()
{
    QFile table(QStringLiteral("/proc/net/route"));
    if (!table.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A small text file of the kernel's: its size is not known in advance, so read it to the end.
    return defaultRouteMetrics(table.readAll());
}
#else
QHash<QString, int> systemDefaultRouteMetrics()
{
    return {};
}
#endif

} // namespace

QHash<QString, int> defaultRouteMetrics(QByteArrayView procNetRoute)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT, tab separated; the
    // numbers in hex except RefCnt, Use, Metric, MTU, Window and IRTT.
    constexpr int kRouteUp = 0x1;
    QHash<QString, int> metrics;
    const auto lines = procNetRoute.toByteArray().split('\n');
    // The first line holds the column titles.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto fields = lines[i].simplified().split(' ');
        // The mask, at index 7, is the last field read; the empty text after a final newline is
        // dropped here too.
        if (fields.size() < 8) {
            continue;
        }
        bool flagsOk = false;
        bool metricOk = false;
        const int flags = fields[3].toInt(&flagsOk, 16);
        const int metric = fields[6].toInt(&metricOk, 10);
        // Destination and mask must both be zero for a default route: a zero destination with a
        // longer mask covers only part of the address space. Flags of 0003 have the up bit set,
        // 0002 do not.
        if (!flagsOk || !metricOk || (flags & kRouteUp) == 0 || fields[1] != "00000000" ||
            fields[7] != "00000000") {
            continue;
        }
        const QString name = QString::fromUtf8(fields[0]);
        const auto known = metrics.constFind(name);
        // With default routes at metrics 600 and 100 on one interface, 100 is kept whichever line
        // comes first.
        if (known == metrics.constEnd() || metric < *known) {
            metrics.insert(name, metric);
        }
    }
    return metrics;
}

QString interfaceWithAddress(const QString &address)
{
    const QHostAddress wanted(address);
    if (wanted.isNull()) {
        return {};
    }
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const auto &interface : interfaces) {
        const auto entries = interface.addressEntries();
        for (const auto &entry : entries) {
            if (entry.ip().isEqual(wanted, QHostAddress::TolerantConversion)) {
                return interface.name();
            }
        }
    }
    return {};
}

QList<NetworkInterfaceInfo> systemNetworkInterfaces()
{
    const QHash<QString, int> routes = systemDefaultRouteMetrics();
    QList<NetworkInterfaceInfo> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const auto &interface : interfaces) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp)) {
            continue;
        }
        NetworkInterfaceInfo info;
        info.name = interface.humanReadableName();
        info.loopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
        // The routing table knows the interface by name(), which can differ from the readable name
        // stored above.
        const auto route = routes.constFind(interface.name());
        if (route != routes.constEnd()) {
            info.defaultRouteMetric = *route;
        }
        const auto entries = interface.addressEntries();
        for (const auto &entry : entries) {
            const QHostAddress address = entry.ip();
            if (address.isLoopback() || address.isLinkLocal()) {
                continue;
            }
            info.addresses.append(address.toString());
        }
        result.append(info);
    }
    return result;
}

} // namespace kestrelink
