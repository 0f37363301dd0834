#pragma once

#include "features/connection/models/firewall_status.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

namespace kestrelink {

// Finds out what guards incoming connections, in this order: firewalld running on the bus (asked
// which of the ports its default zone opens), ufw enabled in its configuration, nftables.service
// active with a ruleset that drops or rejects on input. The bus is the system bus in the app; the
// files are the system's own (world-readable on Debian). Tests hand in a private bus and files of
// their own.
class FirewallDetector {
public:
    struct Paths {
        QString ufwConfig = QStringLiteral("/etc/ufw/ufw.conf");
        QString nftablesConfig = QStringLiteral("/etc/nftables.conf");
    };

    // systemd answers at once, or not at all.
    static constexpr int kSystemdTimeoutMs = 5000;

    // The system's own files.
    explicit FirewallDetector(QDBusConnection bus);
    FirewallDetector(QDBusConnection bus, Paths paths) : _bus(std::move(bus)), _paths(std::move(paths)) {}

    // `lanInterface` names the interface phones reach this computer on; firewalld is asked about the
    // zone that applies to it (its default zone when empty or of no zone of its own).
    QCoro::Task<FirewallStatus> detect(QList<FirewallPort> ports, QString lanInterface = {}) const;

    // Whether ufw's configuration enables it ("ENABLED=yes"). ufw.service itself is active on Debian
    // whether or not ufw is enabled, so the file is what tells.
    static bool ufwEnabled(const QString &configText);

private:
    // Whether systemd has `unit` loaded and active.
    QCoro::Task<bool> unitIsActive(QString unit) const;

    QDBusConnection _bus;
    Paths _paths;
};

} // namespace kestrelink
