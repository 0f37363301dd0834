/*
 * Turns the detected firewall state into the texts of one row and a single action whose effect
 * depends on that state. detect() asks the detector about the ports in use and stores the status;
 * update() then rebuilds the texts from the status and the detecting and busy flags, and act()
 * chooses between copying commands, looking again and opening ports. Detections may overlap, so
 * each takes a number from _run and only the latest may store its result. On Windows the texts are
 * fixed and the action opens the system settings.
 */
#include "firewall_row_model.h"

#include "core/networking/network_interface_info.h"
#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"
#include "features/connection/services/firewall_helper.h"
#include "features/connection/services/firewalld_client.h"
#include "features/connection/services/simple_ftp_server.h"
#include "features/discovery/models/discovery_datagram.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// With family inet, table filter, chain input, protocol tcp and port text 2121 the line reads
// "sudo nft insert rule inet filter input tcp dport 2121 accept". No closed ports give an empty
// text, which act() takes as nothing to copy.
QString nftCommands(const FirewallStatus &status)
{
    QStringList lines;
    for (const FirewallPort &port : status.closedPorts()) {
        // Inserted at the head of the chain, so that they come before the rules that turn away.
        lines.append(u"sudo nft insert rule %1 %2 %3 %4 dport %5 accept"_s.arg(
            status.nftFamily(), status.nftTable(), status.nftChain(), port.protocolName(), port.portText()));
    }
    return lines.join(u'\n');
}

QString ufwCommands(const FirewallStatus &status)
{
    QStringList lines;
    for (const FirewallPort &port : status.closedPorts()) {
        lines.append(u"sudo ufw allow "_s + port.ufwText());
    }
    return lines.join(u'\n');
}

} // namespace

FirewallRowModel::Texts FirewallRowModel::Texts::windows()
{
    Texts texts;
    texts.title = tr("Allow Kestrelink through Windows Firewall");
    texts.subtitle = tr("Make sure Kestrelink is allowed to receive connections.");
    texts.actionText = tr("Allow Kestrelink through Windows Firewall");
    texts.actionIcon = u"open_in_new"_s;
    return texts;
}

// Detecting wins over any earlier status, and its early return leaves the action text empty. The
// busy flag changes only the label of the firewalld button.
FirewallRowModel::Texts FirewallRowModel::Texts::of(const FirewallStatus &status, bool detecting, bool busy)
{
    Texts texts;
    if (detecting) {
        texts.title = tr("Checking the firewall…");
        texts.subtitle = tr("Looking for a firewall that could turn phones away.");
        return texts;
    }
    const QString ports = FirewallPort::listText(status.closedPorts());
    switch (status.kind()) {
    case FirewallStatus::Kind::none:
        texts.title = tr("No firewall is blocking incoming connections.");
        texts.subtitle = tr("Kestrelink found no active firewall on this computer.");
        texts.actionText = tr("Check again");
        texts.actionIcon = u"refresh"_s;
        break;
    case FirewallStatus::Kind::firewalld:
        if (status.closedPorts().isEmpty()) {
            texts.title = tr("The firewall lets phones through");
            texts.subtitle =
                tr("firewalld opens the ports Kestrelink uses in the zone \"%1\".").arg(status.zone());
            texts.actionText = tr("Check again");
            texts.actionIcon = u"refresh"_s;
            break;
        }
        texts.title = tr("The firewall may block phones");
        texts.subtitle =
            tr("firewalld does not open %1 in the zone \"%2\". Opening them asks for your password.")
                .arg(ports, status.zone());
        texts.actionText = busy ? tr("Opening ports…") : tr("Open ports");
        texts.actionIcon = u"lock_open"_s;
        break;
    case FirewallStatus::Kind::ufw:
        texts.title = tr("The firewall may block phones");
        texts.subtitle =
            tr("ufw is active. To let phones reach Kestrelink, open %1 with these commands:").arg(ports);
        texts.commands = ufwCommands(status);
        texts.actionText = tr("Copy commands");
        texts.actionIcon = u"content_copy"_s;
        break;
    case FirewallStatus::Kind::nftables:
        texts.title = tr("The firewall may block phones");
        texts.subtitle = tr("The nftables rules in %1 turn incoming connections away. To let phones reach "
                            "Kestrelink, accept %2, for example with these commands (add the same rules to "
                            "%1 to keep them after a restart):")
                             .arg(status.nftConfigPath(), ports);
        // An empty table name is the sign that no commands can be offered. Leaving `commands`
        // empty also makes act() look again instead of copying, which matches the label set here.
        if (status.nftTable().isEmpty()) {
            // Names that could not be put safely into a command line: no commands, only the ports.
            texts.subtitle = tr("The nftables rules in %1 turn incoming connections away. To let phones "
                                "reach Kestrelink, accept %2 in its input chain.")
                                 .arg(status.nftConfigPath(), ports);
            texts.actionText = tr("Check again");
            texts.actionIcon = u"refresh"_s;
            break;
        }
        texts.commands = nftCommands(status);
        texts.actionText = tr("Copy commands");
        texts.actionIcon = u"content_copy"_s;
        break;
    }
    return texts;
}

// Detecting starts out true, so outside Windows the first texts say that the check is under way.
// No detection is started here; that takes a call to refresh(), detect() or act().
FirewallRowModel::FirewallRowModel(QObject *parent) : QObject(parent), _bus(QDBusConnection::systemBus())
{
    update();
}

// With API port 5656, discovery visible and FTP on port 2121 the list is tcp 5656, udp 5657, tcp
// 2121 and tcp 2122 to 2131. The passive range is taken from the FTP server's own function, so the
// row need not repeat its rule for ports near the top.
QList<FirewallPort> FirewallRowModel::portsFor(const ConnectionSettings &settings, int apiPort)
{
    QList<FirewallPort> ports{{FirewallPort::Protocol::tcp, apiPort}};
    if (settings.discoveryVisible()) {
        ports.append({FirewallPort::Protocol::udp, discovery::kPort});
    }
    if (settings.ftpEnabled()) {
        ports.append({FirewallPort::Protocol::tcp, settings.ftpPort()});
        const auto [first, last] = SimpleFtpServer::passivePortRange(settings.ftpPort());
        ports.append(FirewallPort(FirewallPort::Protocol::tcp, first, last));
    }
    return ports;
}

QList<FirewallPort> FirewallRowModel::ports() const
{
    // Without a controller the default settings and port stand in. With one, the API port is the
    // advertised port, not the preferred one from the settings.
    const ConnectionSettings settings = _pairing ? _pairing->connectionSettings() : ConnectionSettings();
    const int apiPort = _pairing ? _pairing->advertisedPort() : ConnectionSettings::kDefaultPreferredPort;
    return portsFor(settings, apiPort);
}

void FirewallRowModel::setPairing(PairingController *pairing)
{
    if (_pairing == pairing) {
        return;
    }
    _pairing = pairing;
    Q_EMIT pairingChanged();
}

// The getters read the stored texts, so this must follow every change to the status or to the
// detecting and busy flags.
void FirewallRowModel::update()
{
#ifdef Q_OS_WIN
    _texts = Texts::windows();
#else
    _texts = Texts::of(_status, _detecting, _busy);
#endif
    Q_EMIT changed();
}

QCoro::Task<> FirewallRowModel::detect()
{
#ifdef Q_OS_WIN
    co_return;
#else
    if (_pinned) {
        co_return;
    }
    // If run 1 is still waiting when a second call makes _run 2, run 1 finds 1 != 2 on its return
    // and drops its older answer.
    const int run = ++_run;
    QPointer<FirewallRowModel> self(this);
    const FirewallDetector detector(_bus, _paths);
    // The zone that matters is the one of the interface phones reach this computer on.
    const std::optional<QString> lanIp = _pairing ? _pairing->phone().lanIp() : std::nullopt;
    FirewallStatus status =
        co_await detector.detect(ports(), lanIp ? interfaceWithAddress(*lanIp) : QString());
    // `self` is tested first because the other two conditions read members of the model.
    if (!self || run != _run || _pinned) {
        co_return;
    }
    _status = std::move(status);
    _detecting = false;
    update();
#endif
}

QCoro::Task<> FirewallRowModel::openPorts()
{
    QPointer<FirewallRowModel> self(this);
#ifdef Q_OS_WIN
    const FirewallHelper firewall(*_platform);
    bool opened = true;
    try {
        co_await firewall.openFirewallSettings();
    } catch (const std::exception &) {
        opened = false;
    }
    if (self && !opened) {
        Q_EMIT message(tr("Could not open firewall settings on this system."));
    }
#else
    // The busy flag keeps a second click from sending another request while the first awaits its
    // answer.
    if (_busy || _status.kind() != FirewallStatus::Kind::firewalld || _status.closedPorts().isEmpty()) {
        co_return;
    }
    _busy = true;
    update();
    // Copied, since a detection finishing during the await may replace _status, and the message
    // must name the zone that was asked for.
    const QString zone = _status.zone();
    const FirewalldClient firewalld(_bus);
    const std::optional<QDBusError> error = co_await firewalld.openPorts(zone, _status.closedPorts());
    if (!self) {
        co_return;
    }
    _busy = false;
    update();
    if (!error) {
        Q_EMIT message(tr("The firewall now lets phones reach Kestrelink (zone \"%1\").").arg(zone));
    } else if (FirewalldClient::isRefusal(*error)) {
        Q_EMIT message(tr("The ports were not opened: the firewall change was not authorised."));
    } else {
        Q_EMIT message(tr("The ports were not opened: %1").arg(error->message()));
    }
    // Looks again after success and failure alike, so the row shows what the firewall reports
    // rather than what the request was meant to do.
    co_await detect();
#endif
}

void FirewallRowModel::refresh()
{
    runDetached(detect(), lcConnection(), "checking the firewall");
}

// The order of the tests matters: a status with commands to copy is not firewalld, so the second
// test alone would send it to a new detection. What is left is firewalld with closed ports or, on
// Windows, the settings window.
QCoro::QmlTask FirewallRowModel::act()
{
#ifndef Q_OS_WIN
    if (!_texts.commands.isEmpty()) {
        copyCommands();
        return qmlTask(nothingToDo(), lcConnection(), "copying firewall commands");
    }
    if (_status.kind() != FirewallStatus::Kind::firewalld || _status.closedPorts().isEmpty()) {
        // Nothing to open: look again, as after turning a firewall on.
        _detecting = true;
        update();
        return qmlTask(detect(), lcConnection(), "checking the firewall");
    }
#endif
    return qmlTask(openPorts(), lcConnection(), "opening the firewall");
}

void FirewallRowModel::copyCommands()
{
    if (_texts.commands.isEmpty()) {
        return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(_texts.commands);
        Q_EMIT message(tr("Commands copied. Paste them in a terminal."));
    }
}

// Raising _run and pinning both make a detection already waiting discard its result, and the pin
// stops later ones at their start, so the given status stays.
void FirewallRowModel::showStatus(const FirewallStatus &status)
{
    _pinned = true;
    ++_run;
    _status = status;
    _detecting = false;
    _busy = false;
    update();
}

} // namespace kestrelink
