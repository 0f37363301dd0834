/*
 * Sends discover probes by UDP and collects the announces, then falls back to HTTP requests across
 * the local networks if no device was kept. Raw answers pass through a parser that returns nothing
 * for input it cannot use, and then through keepFirstAnswer, which both halves share to filter and
 * limit the list. Working state lives in the coroutine frames, so scans do not share results.
 * Cancellation is polled between steps and not forced on a step that is under way.
 */
#include "discovery_scanner.h"

#include "core/http/socket_waiter.h"
#include "core/networking/lan_address_resolver.h"
#include "core/utils/json_file.h"
#include "core/utils/logging.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QSet>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QVariant>

#include <algorithm>
#include <exception>
#include <vector>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

constexpr int kDefaultPhonePort = kDefaultApiPort;
// A UDP payload over IPv4 is at most 65507 bytes, so this limit of 65536 does not cut an announce
// short.
constexpr qsizetype kMaxAnnounce = 64 * 1024;

// A port as peers send it: an integer, or digits as text; `fallback` when it is neither. Values
// outside the TCP range come back as 0, which no caller accepts.
int portValue(const Json &object, int fallback)
{
    const auto it = object.find("port");
    if (it == object.end()) {
        return fallback;
    }
    const auto value = jsonfile::integerOrDigits(*it);
    if (!value) {
        return fallback;
    }
    // The range is checked before the cast, so a large number cannot wrap into a valid port. A
    // port of 70000 gives 0: _parseAnnounce then drops the device, while _parseHttpAnswer puts the
    // default port in its place.
    return *value >= 0 && *value <= 65535 ? static_cast<int>(*value) : 0;
}

// Adds the device unless it is this computer or an earlier answer already named its id: the first
// answer of a device wins.
void keepFirstAnswer(QList<NearbyDevice> &found, const std::optional<NearbyDevice> &device,
                     const DiscoveryScanner::ExcludedId &excludeDeviceId)
{
    // The cheap tests come first: the excluded id may be read through a callback, and that is done
    // only for a parsed device that still has room in the list.
    if (!device || found.size() >= DiscoveryScanner::kMaxDevicesPerScan ||
        excludeDeviceId.matches(device->deviceId())) {
        return;
    }
    const bool known = std::any_of(found.cbegin(), found.cend(), [&](const NearbyDevice &earlier) {
        return earlier.deviceId() == device->deviceId();
    });
    if (!known) {
        found.append(*device);
    }
}

QString trimmedText(const Json &object, const char *key)
{
    // A missing text and one of spaces alone both end as an empty string, so callers need a single
    // isEmpty() test.
    return jsonfile::optionalText(object, key).value_or(QString()).trimmed();
}

} // namespace

// --- addresses ------------------------------------------------------------------------------------

// A phone that only holds a link-local address is still reached there, so discovery accepts those.
bool DiscoveryScanner::_isUsableIpv4(const QString &text)
{
    return LanAddressResolver::isUsableIpv4(text, LanAddressResolver::LinkLocal::Accepted);
}

bool DiscoveryScanner::_isPrivateLanIpv4(const QString &text)
{
    return LanAddressResolver::isPrivateLanIpv4(text);
}

QString DiscoveryScanner::_preferReachableIpv4(const QString &observedIp, const QString &announcedIp)
{
    // Being private counts for more than being observed: a private announced address beats a
    // sender address that is merely usable. Within the same rank the observed one wins, because a
    // packet really came from there. An empty result means that neither can be used, and
    // _parseAnnounce then drops the answer.
    const QString observed = LanAddressResolver::normalizeIpv4(observedIp);
    const QString announced = LanAddressResolver::normalizeIpv4(announcedIp);
    if (_isPrivateLanIpv4(observed)) {
        return observed;
    }
    if (_isPrivateLanIpv4(announced)) {
        return announced;
    }
    if (_isUsableIpv4(observed)) {
        return observed;
    }
    if (_isUsableIpv4(announced)) {
        return announced;
    }
    return {};
}

QList<QHostAddress> DiscoveryScanner::probeTargets(const QList<NetworkInterfaceInfo> &interfaces)
{
    // The group and the limited broadcast leave by the default route whatever the list says, so a
    // list of loopback interfaces alone (a test's) keeps the probes on loopback.
    const bool loopbackOnly =
        !interfaces.isEmpty() &&
        std::all_of(interfaces.cbegin(), interfaces.cend(), [](const auto &interface) {
            // An interface without addresses also counts as loopback here, since all_of is true
            // for an empty list.
            return interface.loopback ||
                   std::all_of(interface.addresses.cbegin(), interface.addresses.cend(),
                               [](const QString &address) { return QHostAddress(address).isLoopback(); });
        });
    QList<QHostAddress> targets;
    // An empty interface list is not loopback-only, so the group and the limited broadcast are
    // still tried when no interface is known.
    if (!loopbackOnly) {
        targets = {QHostAddress(QString::fromLatin1(discovery::kMulticastGroup)),
                   QHostAddress(QHostAddress::Broadcast)};
    }
    for (const auto &interface : interfaces) {
        for (const QString &address : interface.addresses) {
            const QStringList parts = address.split(u'.');
            if (parts.size() != 4) {
                continue;
            }
            // The last part is replaced whatever the real netmask is, so a.b.c.17 gives a.b.c.255.
            // Two addresses in one /24 add the same target twice, which costs an extra probe but
            // no duplicate device, as keepFirstAnswer compares ids.
            const QHostAddress broadcast(u"%1.%2.%3.255"_s.arg(parts[0], parts[1], parts[2]));
            if (!broadcast.isNull()) {
                targets.append(broadcast);
            }
        }
    }
    return targets;
}

// --- parsing answers ------------------------------------------------------------------------------

std::optional<NearbyDevice> DiscoveryScanner::_parseAnnounce(const QByteArray &bytes,
                                                             const QString &senderAddress)
{
    try {
        const std::optional<Json> message = discovery::readMessage(bytes, "announce");
        if (!message) {
            return std::nullopt;
        }
        const Json &value = *message;
        const QString id = trimmedText(value, "id");
        const QString name = trimmedText(value, "name");
        const QString announcedIp = trimmedText(value, "ip");
        const auto platform = jsonfile::optionalText(value, "platform");
        const int port = portValue(value, kDefaultPhonePort);
        // The sender address is the observed one, so the `ip` field inside the message decides
        // only when the sender's address ranks lower.
        const QString address = _preferReachableIpv4(senderAddress, announcedIp);
        // A missing port has already become the default by now, so a port of 0 here means that the
        // peer sent 0 or a number out of range.
        if (id.isEmpty() || name.isEmpty() || address.isEmpty() || port <= 0) {
            return std::nullopt;
        }
        // A device without a platform is kept as "unknown", for which isPhone() is false; the UDP
        // path does not filter by kind as the HTTP path does.
        return NearbyDevice(id, name, address, port, platform ? platform->trimmed() : u"unknown"_s);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<NearbyDevice> DiscoveryScanner::_parseHttpAnswer(const QByteArray &bytes, const QString &ip)
{
    try {
        const QString text = QString::fromUtf8(bytes);
        // The status line and headers are skipped unread; the `success` flag in the body decides
        // whether the answer counts.
        const qsizetype headerEnd = text.indexOf(u"\r\n\r\n"_s);
        if (headerEnd < 0) {
            return std::nullopt;
        }
        // The 4 steps over the blank line that ends the headers. With exceptions turned off, bad
        // JSON comes back as a discarded value, which the is_object() test below rejects.
        const Json body = Json::parse(text.mid(headerEnd + 4).toStdString(), nullptr, false);
        if (!body.is_object()) {
            return std::nullopt;
        }
        const auto success = body.find("success");
        if (success == body.end() || !success->is_boolean() || !success->get<bool>()) {
            return std::nullopt;
        }
        const QString role = jsonfile::optionalText(body, "role").value_or(QString()).toLower();
        const QString platform = jsonfile::optionalText(body, "platform").value_or(QString()).toLower();
        // This test must stay ahead of the phone test: a body with role "phone" but a platform
        // that contains "windows" is turned away here and would pass below.
        if (role == u"desktop"_s || platform.contains(u"windows"_s) || platform.contains(u"macos"_s)) {
            return std::nullopt;
        }
        const bool phone = role == u"phone"_s || platform.contains(u"android"_s) || platform == u"ios"_s ||
                           platform == u"phone"_s;
        if (!phone) {
            return std::nullopt;
        }
        const auto id = jsonfile::optionalText(body, "id");
        const auto desktopId = jsonfile::optionalText(body, "desktopDeviceId");
        const auto name = jsonfile::optionalText(body, "name");
        const auto desktopName = jsonfile::optionalText(body, "desktopName");
        const QString deviceId = (id ? *id : desktopId.value_or(QString())).trimmed();
        const QString deviceName = (name ? *name : desktopName.value_or(QString())).trimmed();
        if (deviceId.isEmpty() || deviceName.isEmpty()) {
            return std::nullopt;
        }
        const int port = portValue(body, kDefaultPhonePort);
        // An unusable port falls back to the default instead of dropping the device, because the
        // host has already proved that it answers. The platform can be empty only when the role
        // was "phone", and "android" then keeps isPhone() true.
        return NearbyDevice(deviceId, deviceName, ip, port > 0 ? port : kDefaultPhonePort,
                            platform.isEmpty() ? u"android"_s : platform);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// --- scanning -------------------------------------------------------------------------------------

bool DiscoveryScanner::ExcludedId::matches(const QString &deviceId) const
{
    // Without a reader, or while the reader has no id yet, nothing matches and so no device is
    // left out.
    const std::optional<QString> id = _read ? _read() : std::nullopt;
    return id && *id == deviceId;
}

QCoro::Task<QList<NearbyDevice>> DiscoveryScanner::scan(ExcludedId excludeDeviceId, Cancelled cancelled) const
{
    // The frame keeps its own copy: the scanner that started the scan may go before it ends.
    const DiscoveryScanner scanner = *this;
    QList<NearbyDevice> found = co_await scanner.scanUdp(excludeDeviceId, cancelled);
    // Cancellation is tested even when nothing was found; otherwise a cancelled scan would go on
    // to list the interfaces and build the whole list of hosts.
    if (!found.isEmpty() || (cancelled && cancelled())) {
        co_return found;
    }
    co_return co_await scanner.scanHttpSubnet(excludeDeviceId, cancelled);
}

QCoro::Task<QList<NearbyDevice>> DiscoveryScanner::scanUdp(ExcludedId excludeDeviceId,
                                                           Cancelled cancelled) const
{
    // The reference stays valid across the waits because the parameter lives in the coroutine
    // frame. An empty function means that the scan is not cancelled.
    const auto stop = [&cancelled] {
        return cancelled && cancelled();
    };
    const Options options = _options;
    QList<NearbyDevice> found;
    const auto take = [&](QUdpSocket &socket) {
        for (int read = 0; read < kDatagramsPerLook && socket.hasPendingDatagrams(); ++read) {
            const QNetworkDatagram datagram = socket.receiveDatagram(kMaxAnnounce);
            keepFirstAnswer(found, _parseAnnounce(datagram.data(), datagram.senderAddress().toString()),
                            excludeDeviceId);
        }
    };
    try {
        QUdpSocket socket;
        // Port 0 lets the system pick a free port. Responders reply to the port that a probe came
        // from, so this one socket has to send the probes and stay open to receive the answers.
        if (!socket.bind(QHostAddress::AnyIPv4, 0)) {
            throw std::runtime_error(socket.errorString().toStdString());
        }
        // A time to live of 1 keeps the multicast probes from being forwarded by routers.
        socket.setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
        const QList<QHostAddress> targets = probeTargets(_interfaces());
        const QByteArray probe = discovery::discoverProbe();
        // UDP may lose a probe, so the rounds repeat it. Three rounds with 120 ms pauses take
        // about 360 ms, and the default window of 3000 ms starts after them, so a full UDP scan
        // lasts about 3.4 seconds.
        for (int round = 0; round < kProbeRounds; ++round) {
            for (const QHostAddress &target : targets) {
                // One target that cannot be reached does not stop the others.
                socket.writeDatagram(probe, target, options.udpPort);
            }
            co_await QCoro::sleepFor(kRoundPause);
            if (stop()) {
                co_return found;
            }
            // Answers to the rounds so far: read now, before they fill the socket's buffer.
            take(socket);
        }
        QElapsedTimer window;
        window.start();
        while (!window.hasExpired(options.listenWindow.count()) && !stop()) {
            take(socket);
            // The socket is polled, not driven by signals. The pause hands control to the event
            // loop and also sets how soon a cancellation is noticed, about 40 ms.
            co_await QCoro::sleepFor(std::chrono::milliseconds(40));
        }
        // Picks up answers that arrived during the last pause, when the loop ended before it could
        // look again.
        take(socket);
    } catch (const std::exception &error) {
        // A failed bind lands here too. The list is then empty, so scan() goes on to the HTTP half
        // instead of reporting an error.
        qCDebug(lcPairing).noquote() << u"discovery scan failed: "_s + QString::fromUtf8(error.what());
    }
    co_return found;
}

QCoro::Task<QList<NearbyDevice>> DiscoveryScanner::scanHttpSubnet(ExcludedId excludeDeviceId,
                                                                  Cancelled cancelled) const
{
    const DiscoveryScanner scanner = *this;
    QList<NetworkInterfaceInfo> interfaces;
    try {
        interfaces = scanner._interfaces();
    } catch (const std::exception &error) {
        qCDebug(lcPairing).noquote() << u"HTTP subnet scan interfaces failed: "_s +
                                            QString::fromUtf8(error.what());
        co_return {};
    }
    QStringList prefixes;
    QSet<QString> own;
    for (const auto &interface : interfaces) {
        for (const QString &raw : interface.addresses) {
            const QString address = LanAddressResolver::normalizeIpv4(raw);
            if (!LanAddressResolver::isUsableLanIpv4(address)) {
                continue;
            }
            const QString prefix = address.section(u'.', 0, 2);
            // Two interfaces in the same /24 share one prefix, so its hosts are asked once.
            if (!prefixes.contains(prefix)) {
                prefixes.append(prefix);
            }
            own.insert(address);
        }
    }
    QStringList candidates;
    for (const QString &prefix : prefixes) {
        // Hosts 0 and 255 are left out as the network and broadcast addresses of a /24. With one
        // own address, 253 candidates remain, which makes 8 batches of at most 32.
        for (int host = 1; host <= 254; ++host) {
            const QString address = prefix + u'.' + QString::number(host);
            if (!own.contains(address)) {
                candidates.append(address);
            }
        }
    }

    QList<NearbyDevice> found;
    // Cancellation is looked at between batches; a batch that has begun is awaited to its end,
    // which the time limits in probePhone keep short.
    for (qsizetype start = 0; start < candidates.size() && !(cancelled && cancelled()); start += kHttpBatch) {
        std::vector<QCoro::Task<std::optional<NearbyDevice>>> batch;
        const qsizetype end = std::min(candidates.size(), start + kHttpBatch);
        for (qsizetype i = start; i < end; ++i) {
            // A QCoro task starts running when it is created, so the connections of a batch are
            // under way together. The loop below only collects them, and the batch takes about as
            // long as its slowest probe.
            batch.push_back(scanner._probeHttpPhone(candidates[i]));
        }
        for (auto &probe : batch) {
            const std::optional<NearbyDevice> device = co_await std::move(probe);
            // Results are taken in host order, not in order of arrival, so for a repeated id the
            // lower address in the batch wins.
            keepFirstAnswer(found, device, excludeDeviceId);
        }
    }
    if (!found.isEmpty()) {
        qCDebug(lcPairing).noquote() << u"HTTP subnet found %1 phone(s)"_s.arg(found.size());
    }
    co_return found;
}

QCoro::Task<std::optional<NearbyDevice>> DiscoveryScanner::_probeHttpPhone(QString ip) const
{
    return probePhone(std::move(ip), _options.httpPort);
}

QCoro::Task<std::optional<NearbyDevice>>
DiscoveryScanner::probePhone(QString ip, quint16 port, std::chrono::milliseconds connectTimeout) const
{
    QHostAddress address;
    // Only a literal IPv4 address is accepted, so no name lookup can delay the probe.
    if (!address.setAddress(ip) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        co_return std::nullopt;
    }
    QTcpSocket socket;
    SocketWaiter waiter(&socket);
    socket.connectToHost(address, port);
    QElapsedTimer clock;
    clock.start();
    while (socket.state() != QAbstractSocket::ConnectedState) {
        // The remaining time is worked out again after each wake-up, so several wake-ups together
        // still keep to connectTimeout. A refused connection falls back to UnconnectedState and
        // ends the loop at once.
        const auto left = connectTimeout - std::chrono::milliseconds(clock.elapsed());
        if (socket.state() == QAbstractSocket::UnconnectedState ||
            left <= std::chrono::milliseconds::zero()) {
            socket.abort();
            co_return std::nullopt;
        }
        co_await waiter.wait(left);
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, QVariant(1));
    // Connection: close matters here: the loop below takes the closing of the connection as the
    // end of the answer and does not read a content length.
    socket.write(u"GET /api/v1/discover HTTP/1.1\r\nHost: %1:%2\r\nConnection: close\r\n\r\n"_s
                     .arg(ip, QString::number(port))
                     .toLatin1());
    QByteArray answer;
    // Two clocks run from here: this one restarts with every piece of data and measures silence,
    // while `total` is not restarted and limits the whole exchange.
    clock.restart();
    QElapsedTimer total;
    total.start();
    while (true) {
        if (total.hasExpired(kProbeDeadline.count())) {
            socket.abort();
            co_return std::nullopt;
        }
        // Waiting bytes are read before the state is tested, since a host may send its answer and
        // close at once; the other order would lose that data.
        if (socket.bytesAvailable() > 0) {
            answer += socket.readAll();
            clock.restart();
            if (answer.size() > kMaxProbeAnswer) {
                socket.abort();
                co_return std::nullopt;
            }
            continue;
        }
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            break;
        }
        // The nearer limit sets the wait. With 50 ms of silence and 1900 ms in all, it is the
        // smaller of 350 and 100, so 100 ms.
        const auto left = std::min(kIdleTimeout - std::chrono::milliseconds(clock.elapsed()),
                                   kProbeDeadline - std::chrono::milliseconds(total.elapsed()));
        if (left <= std::chrono::milliseconds::zero()) {
            socket.abort();
            co_return std::nullopt;
        }
        co_await waiter.wait(left);
    }
    co_return _parseHttpAnswer(answer, ip);
}

QCoro::Task<> DiscoveryScanner::sendPairInvite(QString fromDeviceId, QString fromName, QString fromPlatform,
                                               QString ip, int port, QString requestId, QString toDeviceId,
                                               QString targetIp) const
{
    const quint16 udpPort = _options.udpPort;
    // Built once, so all repeats carry the same request id and a receiver can tell that they are
    // one invite.
    const QByteArray datagram =
        discovery::pairInvite({requestId, fromDeviceId, fromName, fromPlatform, ip, port, toDeviceId});
    try {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress::AnyIPv4, 0)) {
            throw std::runtime_error(socket.errorString().toStdString());
        }
        QHostAddress target;
        // Takes a literal address and resolves no host names; other text ends in the diagnostic
        // line below.
        if (!target.setAddress(targetIp.trimmed())) {
            throw std::runtime_error("invalid address " + targetIp.toStdString());
        }
        // The repeats make up for lost datagrams. The first write that fails gives up the rest,
        // and as the pause also follows the last send, a full run takes about 320 ms.
        for (int i = 0; i < kInviteRepeats; ++i) {
            if (socket.writeDatagram(datagram, target, udpPort) < 0) {
                throw std::runtime_error(socket.errorString().toStdString());
            }
            co_await QCoro::sleepFor(kInvitePause);
        }
        qCDebug(lcPairing).noquote() << u"pair invite UDP sent to %1:%2"_s.arg(targetIp).arg(udpPort);
    } catch (const std::exception &error) {
        qCDebug(lcPairing).noquote() << u"pair invite UDP failed: "_s + QString::fromUtf8(error.what());
    }
}

} // namespace kestrelink
