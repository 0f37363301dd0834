#pragma once

#include "features/connection/models/firewall_port.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusError>
#include <QList>
#include <QString>

#include <optional>

namespace kestrelink {

// firewalld over its D-Bus API (on the system bus in the app): whether it runs, its default zone,
// which ports a zone opens, and opening ports in a zone at runtime and in its permanent
// configuration. Changes ask polkit for the user's authorisation, which may show a dialog.
class FirewalldClient {
public:
    static inline const QString kService = QStringLiteral("org.fedoraproject.FirewallD1");
    static inline const QString kPath = QStringLiteral("/org/fedoraproject/FirewallD1");
    // A question is answered at once by a daemon that runs.
    static constexpr int kQueryTimeoutMs = 5000;
    // A change waits for the user to answer the authorisation dialog.
    static constexpr int kChangeTimeoutMs = 300000;

    explicit FirewalldClient(QDBusConnection bus) : _bus(std::move(bus)) {}

    // Whether firewalld owns its name on the bus.
    QCoro::Task<bool> isRunning() const;
    // The default zone, or none when firewalld does not answer.
    QCoro::Task<std::optional<QString>> defaultZone() const;
    // The zone firewalld applies to `interfaceName` (NetworkManager may bind a connection to one),
    // else its default zone; none when it answers neither.
    QCoro::Task<std::optional<QString>> zoneFor(QString interfaceName) const;
    // Those of `ports` that `zone` does not open both now and after a restart (a port it cannot
    // answer about counts as closed).
    QCoro::Task<QList<FirewallPort>> closedPorts(QString zone, QList<FirewallPort> ports) const;
    // Opens `ports` in `zone` now and for good. A port already open is no failure. The first error,
    // if any (a refused authorisation among them).
    QCoro::Task<std::optional<QDBusError>> openPorts(QString zone, QList<FirewallPort> ports) const;

    // Whether firewalld (or the bus) refused the change for want of the user's authorisation.
    static bool isRefusal(const QDBusError &error);

private:
    QCoro::Task<std::optional<QString>> permanentZonePath(QString zone) const;

    QDBusConnection _bus;
};

} // namespace kestrelink
