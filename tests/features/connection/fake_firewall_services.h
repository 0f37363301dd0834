/*
 * Plays two system services on the test's session bus: a firewall daemon whose ports can be
 * queried and added, and a unit manager that reports unit states. Each object opens a bus
 * connection of its own, registers itself for a path and all paths below it, and then claims the
 * service name. Calls from the code under test arrive in handleMessage, which chooses a reply by
 * interface or path, member and argument count. The public fields are the state behind the
 * replies: tests fill them before a call, and additions that succeed change them. Destruction
 * gives the name back, so a later test can start with the service absent.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QSet>
#include <QString>

namespace testsupport {

// firewalld as its D-Bus API shows it, on its own connection to the test's private bus: the default
// zone, its ports at runtime and in the permanent configuration, and additions that are granted or
// refused as polkit would.
class FakeFirewalld : public QDBusVirtualObject {
public:
    // Used as the bus name, as the main interface, and as the prefix of the other interface and
    // error names.
    static inline const QString kService = QStringLiteral("org.fedoraproject.FirewallD1");
    static inline const QString kPath = QStringLiteral("/org/fedoraproject/FirewallD1");
    // The one object path that getZoneByName hands out. Queries and additions for the permanent
    // configuration are answered only there.
    static inline const QString kZonePath = QStringLiteral("/org/fedoraproject/FirewallD1/config/zone/3");

    // The connection name is fixed, and connectToBus returns the existing connection for a name in
    // use, so only one instance may live at a time.
    FakeFirewalld()
        : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-fwd")))
    {
        // The object is registered before the name is claimed, so a client that sees the service
        // can already call it. SubPath is needed for calls to kZonePath, which lies below kPath.
        _registered = _bus.registerVirtualObject(kPath, this, QDBusConnection::SubPath) &&
                      _bus.registerService(kService);
    }
    ~FakeFirewalld() override
    {
        // The name goes first, so that no new caller finds a service whose object has gone. The
        // connection itself closes once _bus, the last reference here, is destroyed.
        _bus.unregisterService(kService);
        _bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(_bus.name());
    }

    bool isRegistered() const { return _registered; }

    // The zone that holds the ports below (and the only one besides the default that exists).
    QString zone = QStringLiteral("home");
    // The default zone; empty: `zone`.
    QString defaultZone;
    // Zones bound to interfaces, as NetworkManager binds a connection to one.
    QMap<QString, QString> interfaceZones;
    // "5656/tcp" entries.
    QSet<QString> runtimePorts;
    // Separate from the runtime set: an addition to one leaves the other as it was, so a client
    // has to make both.
    QSet<QString> permanentPorts;
    // Every addition is refused as polkit refuses a user who cancels the dialog.
    bool refuse = false;
    // Whether each addition allowed interactive authorisation.
    QList<bool> additionsInteractive;

    QString introspect(const QString &) const override { return {}; }

    // Branches are tried in order and the first match answers. The reply is sent here on every
    // path, and true tells QtDBus that the message needs no answer from it.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        const QString interface = message.interface();
        QDBusMessage reply;
        if (interface == kService && member == u"getDefaultZone") {
            reply = message.createReply(defaultZone.isEmpty() ? zone : defaultZone);
        } else if (interface == kService + QStringLiteral(".zone") && member == u"getZoneOfInterface" &&
                   args.size() == 1) {
            // An interface missing from the map yields an empty name, which stands for "bound to
            // no zone".
            reply = message.createReply(interfaceZones.value(args[0].toString()));
        } else if (interface == kService + QStringLiteral(".zone") && args.value(0).toString() != zone &&
                   (member == u"queryPort" || member == u"addPort")) {
            // This has to precede the port cases below, which do not look at the zone argument.
            // With `zone` "home", a query for "work" ends here as "INVALID_ZONE: work", and so
            // does one for a `defaultZone` that differs from `zone`.
            reply = message.createErrorReply(kService + QStringLiteral(".Exception"),
                                             QStringLiteral("INVALID_ZONE: ") + args.value(0).toString());
        } else if (interface == kService + QStringLiteral(".zone") && member == u"queryPort" &&
                   args.size() == 3) {
            reply = message.createReply(runtimePorts.contains(entry(args[1], args[2])));
        } else if (interface == kService + QStringLiteral(".zone") && member == u"addPort" &&
                   args.size() == 4) {
            // The arguments start with zone, port and protocol; the fourth is not read. The reply
            // carries the zone's name.
            reply = add(message, runtimePorts, entry(args[1], args[2]), QVariantList{zone});
        } else if (interface == kService + QStringLiteral(".config") && member == u"getZoneByName" &&
                   args.size() == 1) {
            reply = args[0].toString() == zone
                        ? message.createReply(QVariant::fromValue(QDBusObjectPath(kZonePath)))
                        : message.createErrorReply(kService + QStringLiteral(".Exception"),
                                                   QStringLiteral("INVALID_ZONE"));
        } else if (message.path() == kZonePath && interface == kService + QStringLiteral(".config.zone") &&
                   member == u"queryPort" && args.size() == 2) {
            // The object path already stands for the zone, so the port is the first argument here
            // and not the second.
            reply = message.createReply(permanentPorts.contains(entry(args[0], args[1])));
        } else if (message.path() == kZonePath && interface == kService + QStringLiteral(".config.zone") &&
                   member == u"addPort" && args.size() == 2) {
            reply = add(message, permanentPorts, entry(args[0], args[1]), {});
        } else {
            // An unexpected call gets an error at once instead of leaving the caller to wait for a
            // timeout.
            reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        }
        connection.send(reply);
        return true;
    }

private:
    static QString entry(const QVariant &port, const QVariant &protocol)
    {
        // A port sent as a number or as text gives the same key: 5656 and "tcp" become "5656/tcp".
        return port.toString() + u'/' + protocol.toString();
    }
    // Shared by both configurations; `ports` is the set to change and `answer` the content of a
    // successful reply. The order matters: the interactive flag is recorded even for a refused
    // call, a refusal comes before the duplicate check, and both errors leave the set unchanged.
    QDBusMessage add(const QDBusMessage &message, QSet<QString> &ports, const QString &port,
                     const QVariantList &answer)
    {
        additionsInteractive.append(message.isInteractiveAuthorizationAllowed());
        if (refuse) {
            return message.createErrorReply(
                kService + QStringLiteral(".NotAuthorizedException"),
                QStringLiteral("Not Authorized(addPort): org.fedoraproject.FirewallD1.config"));
        }
        if (ports.contains(port)) {
            return message.createErrorReply(kService + QStringLiteral(".Exception"),
                                            QStringLiteral("ALREADY_ENABLED: ") + port);
        }
        ports.insert(port);
        return message.createReply(answer);
    }

    QDBusConnection _bus;
    bool _registered = false;
};

// systemd's manager as far as it tells a unit's ActiveState.
class FakeSystemd : public QDBusVirtualObject {
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.systemd1");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/systemd1");

    FakeSystemd()
        : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-systemd")))
    {
        // Unit objects live below kPath, so SubPath is needed here too for their property calls to
        // arrive.
        _registered = _bus.registerVirtualObject(kPath, this, QDBusConnection::SubPath) &&
                      _bus.registerService(kService);
    }
    ~FakeSystemd() override
    {
        _bus.unregisterService(kService);
        _bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(_bus.name());
    }

    bool isRegistered() const { return _registered; }

    // Loaded units by name, with their ActiveState ("active", "inactive", "failed").
    QMap<QString, QString> units;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QVariantList args = message.arguments();
        QDBusMessage reply;
        if (message.path() == kPath && message.member() == u"GetUnit" && args.size() == 1) {
            const QString name = args[0].toString();
            // A D-Bus path element may not contain a dot, so "nftables.service" becomes
            // ".../unit/nftables_service". A name missing from the map is a unit that is not
            // loaded.
            reply = units.contains(name)
                        ? message.createReply(QVariant::fromValue(QDBusObjectPath(
                              kPath + QStringLiteral("/unit/") + QString(name).replace(u'.', u'_'))))
                        : message.createErrorReply(kService + QStringLiteral(".NoSuchUnit"), name);
        } else if (message.member() == u"Get" && args.size() == 2 && args[1].toString() == u"ActiveState") {
            // Undoes the replacement made by GetUnit: "nftables_service" is "nftables.service"
            // again. This holds only for unit names without an underscore of their own.
            QString name = message.path().section(u'/', -1).replace(u'_', u'.');
            // A property's value travels as a D-Bus variant, hence the extra wrapper. An unknown
            // unit gives an empty state.
            reply = message.createReply(QVariant::fromValue(QDBusVariant(units.value(name))));
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, message.member());
        }
        connection.send(reply);
        return true;
    }

private:
    QDBusConnection _bus;
    bool _registered = false;
};

} // namespace testsupport
