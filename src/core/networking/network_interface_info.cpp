#include "network_interface_info.h"

#include <QNetworkInterface>

namespace kestrelink {

QList<NetworkInterfaceInfo> systemNetworkInterfaces()
{
    QList<NetworkInterfaceInfo> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const auto &interface : interfaces) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp)) {
            continue;
        }
        NetworkInterfaceInfo info;
        info.name = interface.humanReadableName();
        info.loopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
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
