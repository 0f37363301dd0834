#pragma once

#include "features/connection/models/firewall_port.h"

#include <QList>
#include <QString>

namespace kestrelink {

// What guards incoming connections on this computer, as far as the app can tell without being root,
// and which of the app's ports it does not let through.
class FirewallStatus {
public:
    enum class Kind {
        // Nothing found that drops incoming connections.
        none,
        // firewalld runs; its default zone is asked about each port.
        firewalld,
        // ufw is enabled; its rules are root's, so every port is listed.
        ufw,
        // nftables.service loaded a ruleset whose input chain drops or rejects.
        nftables,
    };

    struct Fields {
        Kind kind = Kind::none;
        // firewalld: the default zone.
        QString zone = {};
        // The ports that may be blocked: for firewalld those its zone does not open (at runtime or
        // for good), for ufw and nftables all of them.
        QList<FirewallPort> closedPorts = {};
        // nftables: where incoming connections are filtered, for the example commands.
        QString nftFamily = {};
        QString nftTable = {};
        QString nftChain = {};
        QString nftConfigPath = {};
    };

    FirewallStatus() = default;
    explicit FirewallStatus(Fields fields) : _fields(std::move(fields)) {}

    Kind kind() const { return _fields.kind; }
    const QString &zone() const { return _fields.zone; }
    const QList<FirewallPort> &closedPorts() const { return _fields.closedPorts; }
    const QString &nftFamily() const { return _fields.nftFamily; }
    const QString &nftTable() const { return _fields.nftTable; }
    const QString &nftChain() const { return _fields.nftChain; }
    const QString &nftConfigPath() const { return _fields.nftConfigPath; }

private:
    Fields _fields;
};

} // namespace kestrelink
