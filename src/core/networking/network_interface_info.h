#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace kestrelink {

// One network interface as the address logic sees it: its name, its IP address texts in the order
// the operating system lists them, and whether the system marks it as a loopback device.
struct NetworkInterfaceInfo {
    QString name;
    QList<QString> addresses;
    bool loopback = false;
};

// Where interface listings come from. Production code asks the operating system; tests and sandboxes
// hand in their own list.
using NetworkInterfaceSource = std::function<QList<NetworkInterfaceInfo>()>;

// The operating system's interfaces that are up, with loopback and link-local addresses left out.
QList<NetworkInterfaceInfo> systemNetworkInterfaces();

} // namespace kestrelink
