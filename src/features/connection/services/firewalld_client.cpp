/*
 * Talks to firewalld over D-Bus to find the zone that applies, tell which ports it does not open,
 * and open them. A port can be listed in two places: the runtime rules, addressed by zone name,
 * and the permanent configuration, where each zone is an object with its own path. A port counts
 * as open only when both list it, and opening one writes to both. Queries fold errors into a plain
 * no or none, whereas openPorts() hands back the first real error, which isRefusal() can classify.
 */
#include "firewalld_client.h"

#include "core/utils/logging.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// The first interface acts on the runtime rules, the second finds a permanent zone by name, and
// the third acts on the permanent zone found.
const QString kZoneInterface = u"org.fedoraproject.FirewallD1.zone"_s;
const QString kConfigInterface = u"org.fedoraproject.FirewallD1.config"_s;
const QString kConfigZoneInterface = u"org.fedoraproject.FirewallD1.config.zone"_s;

// Only builds the message; the caller sends it. Interactive authorization is off unless asked for,
// so a mere query does not bring up a password dialog.
QDBusMessage methodCall(const QString &path, const QString &interface, const QString &method,
                        const QVariantList &arguments, bool interactive = false)
{
    QDBusMessage call = QDBusMessage::createMethodCall(FirewalldClient::kService, path, interface, method);
    call.setArguments(arguments);
    // firewalld asks polkit, which may ask the user: the call must allow that.
    call.setInteractiveAuthorizationAllowed(interactive);
    return call;
}

// An error reply, which is also how a timeout arrives, an empty reply and a plain false all come
// out as false.
bool answeredTrue(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

// firewalld answers an addition of what is already there with ALREADY_ENABLED.
bool alreadyOpen(const QDBusMessage &reply)
{
    // firewalld puts its error code at the start of the message and details after it, so only the
    // prefix is compared. A reply without an error has an empty message and does not match.
    return reply.errorMessage().startsWith(u"ALREADY_ENABLED"_s);
}

} // namespace

// Each message is built before the co_await that sends it: gcc 12 fails to compile a braced argument
// list inside a co_await expression ("array used as initializer").

QCoro::Task<bool> FirewalldClient::isRunning() const
{
    // Asks the bus itself whether the name is taken, not firewalld, so that the question cannot
    // cause a service to be started.
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                       u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
    call << kService;
    const QDBusMessage reply = co_await _bus.asyncCall(call, kQueryTimeoutMs);
    co_return answeredTrue(reply);
}

QCoro::Task<std::optional<QString>> FirewalldClient::defaultZone() const
{
    const QDBusMessage call = methodCall(kPath, kService, u"getDefaultZone"_s, {});
    const QDBusMessage reply = co_await _bus.asyncCall(call, kQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcConnection) << "firewalld: no default zone:" << reply.errorName();
        co_return std::nullopt;
    }
    co_return reply.arguments().constFirst().toString();
}

QCoro::Task<std::optional<QString>> FirewalldClient::zoneFor(QString interfaceName) const
{
    if (!interfaceName.isEmpty()) {
        const QDBusMessage call = methodCall(kPath, kZoneInterface, u"getZoneOfInterface"_s, {interfaceName});
        const QDBusMessage reply = co_await _bus.asyncCall(call, kQueryTimeoutMs);
        // An interface of no zone of its own answers "": the default zone applies to it.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QString zone = reply.arguments().constFirst().toString();
            if (!zone.isEmpty()) {
                co_return zone;
            }
        }
    }
    // An empty interface name, an error reply and an empty zone all end here, so none means that
    // the default zone could not be read either.
    co_return co_await defaultZone();
}

QCoro::Task<std::optional<QString>> FirewalldClient::permanentZonePath(QString zone) const
{
    // The permanent side is reached in two steps: the name gives an object path, and port calls
    // then go to that path. A zone that is known only at runtime has no such object and gives
    // none.
    const QDBusMessage call = methodCall(kPath + u"/config"_s, kConfigInterface, u"getZoneByName"_s, {zone});
    const QDBusMessage reply = co_await _bus.asyncCall(call, kQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcConnection) << "firewalld: no permanent zone" << zone << reply.errorName();
        co_return std::nullopt;
    }
    co_return reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

QCoro::Task<QList<FirewallPort>> FirewalldClient::closedPorts(QString zone, QList<FirewallPort> ports) const
{
    // Looked up once before the loop, as the answer is the same for every port.
    const std::optional<QString> permanent = co_await permanentZonePath(zone);
    QList<FirewallPort> closed;
    for (const FirewallPort &port : ports) {
        const QDBusMessage queryNow =
            methodCall(kPath, kZoneInterface, u"queryPort"_s, {zone, port.portText(), port.protocolName()});
        const QDBusMessage now = co_await _bus.asyncCall(queryNow, kQueryTimeoutMs);
        bool open = answeredTrue(now);
        // The permanent side is asked only when the runtime rules have the port open, since a no
        // there already settles the result. A port open now but not kept turns to closed here.
        if (open && permanent) {
            const QDBusMessage queryKept = methodCall(*permanent, kConfigZoneInterface, u"queryPort"_s,
                                                      {port.portText(), port.protocolName()});
            const QDBusMessage kept = co_await _bus.asyncCall(queryKept, kQueryTimeoutMs);
            open = answeredTrue(kept);
        }
        // Without a permanent zone every port is reported, even one that is open now, because
        // nothing would keep it open after a reload.
        if (!open || !permanent) {
            closed.append(port);
        }
    }
    co_return closed;
}

// Goes through the ports twice, first for the runtime rules and then for the permanent zone. This
// is not a transaction: when a call fails, the additions made before it stay. Calling again is
// fine, because alreadyOpen() lets repeated additions pass.
QCoro::Task<std::optional<QDBusError>> FirewalldClient::openPorts(QString zone,
                                                                  QList<FirewallPort> ports) const
{
    for (const FirewallPort &port : ports) {
        // Now: without a timeout, so that it stays until firewalld reloads.
        const QDBusMessage addNow = methodCall(kPath, kZoneInterface, u"addPort"_s,
                                               {zone, port.portText(), port.protocolName(), 0}, true);
        // Changes have a timeout of their own, apart from that of queries, since the reply may
        // have to wait until the user has answered polkit.
        const QDBusMessage now = co_await _bus.asyncCall(addNow, kChangeTimeoutMs);
        if (now.type() == QDBusMessage::ErrorMessage && !alreadyOpen(now)) {
            qCWarning(lcConnection) << "firewalld: adding" << port.text() << "failed:" << now.errorName();
            co_return QDBusError(now);
        }
    }
    // For good: in the zone's permanent configuration, so that a restart keeps them.
    const std::optional<QString> permanent = co_await permanentZonePath(zone);
    // This error is made here, not received from the bus. By now the runtime additions have gone
    // through, so the ports are open but would not be kept.
    if (!permanent) {
        co_return QDBusError(QDBusError::UnknownObject, u"firewalld has no permanent zone %1"_s.arg(zone));
    }
    for (const FirewallPort &port : ports) {
        // Takes neither a zone nor a duration, unlike the runtime call: the object path already
        // stands for the zone, and permanent entries do not expire.
        const QDBusMessage addKept = methodCall(*permanent, kConfigZoneInterface, u"addPort"_s,
                                                {port.portText(), port.protocolName()}, true);
        const QDBusMessage kept = co_await _bus.asyncCall(addKept, kChangeTimeoutMs);
        if (kept.type() == QDBusMessage::ErrorMessage && !alreadyOpen(kept)) {
            qCWarning(lcConnection) << "firewalld: keeping" << port.text() << "failed:" << kept.errorName();
            co_return QDBusError(kept);
        }
    }
    // None means success: each port was added, or was there already, on both sides.
    co_return std::nullopt;
}

bool FirewalldClient::isRefusal(const QDBusError &error)
{
    // A refusal comes in several forms: the bus's own AccessDenied, an error with NotAuthorized
    // somewhere in its longer name, and the error for a call that needed an authorization prompt
    // but did not allow one. Other errors, such as the missing permanent zone from openPorts(),
    // are not refusals.
    return error.type() == QDBusError::AccessDenied || error.name().contains(u"NotAuthorized"_s) ||
           error.name() == u"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"_s;
}

} // namespace kestrelink
