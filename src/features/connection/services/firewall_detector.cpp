/*
 * Works out which firewall filters incoming connections by trying one source after another and
 * stopping at the first that gives a result. firewalld is asked over D-Bus about each port, while
 * ufw and nftables are judged from their configuration files, so for those two every port handed
 * in is reported. A bus that is not connected or a ufw file that cannot be opened counts as that
 * firewall not being in use, and detection moves on. When no source gives a result, the status is
 * the default one, of kind none.
 */
#include "firewall_detector.h"

#include "core/utils/logging.h"
#include "features/connection/services/firewalld_client.h"
#include "features/connection/services/nftables_ruleset.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// The files read are a few kilobytes; anything much larger is not what it should be.
constexpr qint64 kMaxConfigBytes = 1024 * 1024;

QString readSmallFile(const QString &path)
{
    // Callers cannot tell a file that would not open from an empty one: both give an empty string.
    // A file over the limit is cut there, not refused.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.read(kMaxConfigBytes));
}

} // namespace

FirewallDetector::FirewallDetector(QDBusConnection bus) : FirewallDetector(std::move(bus), Paths()) {}

bool FirewallDetector::ufwEnabled(const QString &configText)
{
    const auto lines = QStringView(configText).split(u'\n');
    for (const QStringView line : lines) {
        const QStringView trimmed = line.trimmed();
        // The first line that starts this way decides, and later ones are not looked at. A
        // commented "#ENABLED=yes" does not match, because the test is on the start of the trimmed
        // line.
        if (trimmed.startsWith(u"ENABLED="_s)) {
            // 8 is the length of "ENABLED=". The line ENABLED="Yes" leaves "Yes" in quotes, which
            // come off next, and the comparison then ignores case.
            QStringView value = trimmed.mid(8).trimmed();
            // Quotes come off only as a matching pair. The size check keeps a lone quote character
            // from serving as both its own start and end.
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                value.back() == value.front()) {
                value = value.mid(1, value.size() - 2);
            }
            return value.compare(u"yes"_s, Qt::CaseInsensitive) == 0;
        }
    }
    return false;
}

QCoro::Task<bool> FirewallDetector::unitIsActive(QString unit) const
{
    // Two calls are needed: the manager turns the unit name into an object path, and the state is
    // then read as a property of that object.
    QDBusMessage getUnit =
        QDBusMessage::createMethodCall(u"org.freedesktop.systemd1"_s, u"/org/freedesktop/systemd1"_s,
                                       u"org.freedesktop.systemd1.Manager"_s, u"GetUnit"_s);
    getUnit << unit;
    const QDBusMessage found = co_await _bus.asyncCall(getUnit, kSystemdTimeoutMs);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty()) {
        // NoSuchUnit: not loaded, so not running.
        co_return false;
    }
    const QString path = found.arguments().constFirst().value<QDBusObjectPath>().path();
    QDBusMessage get = QDBusMessage::createMethodCall(u"org.freedesktop.systemd1"_s, path,
                                                      u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << u"org.freedesktop.systemd1.Unit"_s << u"ActiveState"_s;
    const QDBusMessage state = co_await _bus.asyncCall(get, kSystemdTimeoutMs);
    if (state.type() != QDBusMessage::ReplyMessage || state.arguments().isEmpty()) {
        co_return false;
    }
    // Properties.Get wraps its value in a variant, so that has to be unpacked before the string
    // can be read. A unit that is reloading is still running and counts as active.
    const QString active = state.arguments().constFirst().value<QDBusVariant>().variant().toString();
    co_return active == u"active"_s || active == u"reloading"_s;
}

QCoro::Task<FirewallStatus> FirewallDetector::detect(QList<FirewallPort> ports, QString lanInterface) const
{
    if (_bus.isConnected()) {
        const FirewalldClient firewalld(_bus);
        if (co_await firewalld.isRunning()) {
            const std::optional<QString> zone = co_await firewalld.zoneFor(lanInterface);
            // Without a zone there is nothing to ask the ports about, so detection goes on to ufw
            // as if firewalld were not running.
            if (zone) {
                QList<FirewallPort> closed = co_await firewalld.closedPorts(*zone, ports);
                co_return FirewallStatus({.kind = FirewallStatus::Kind::firewalld,
                                          .zone = *zone,
                                          .closedPorts = std::move(closed)});
            }
        }
    }
    // Needs no bus, so it is outside the connection checks and still works when the bus is down.
    if (ufwEnabled(readSmallFile(_paths.ufwConfig))) {
        co_return FirewallStatus({.kind = FirewallStatus::Kind::ufw, .closedPorts = ports});
    }
    if (_bus.isConnected() && co_await unitIsActive(u"nftables.service"_s)) {
        const NftablesRuleset ruleset = NftablesRuleset::parse(readSmallFile(_paths.nftablesConfig));
        if (ruleset.blocksInput()) {
            co_return FirewallStatus({.kind = FirewallStatus::Kind::nftables,
                                      .closedPorts = ports,
                                      .nftFamily = ruleset.family(),
                                      .nftTable = ruleset.table(),
                                      .nftChain = ruleset.chain(),
                                      .nftConfigPath = _paths.nftablesConfig});
        }
    }
    // Also reached when nftables.service is active but its ruleset does not block input.
    co_return FirewallStatus();
}

} // namespace kestrelink
