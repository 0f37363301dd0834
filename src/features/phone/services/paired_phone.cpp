/*
 * Holds the state of the pairing in memory and mirrors the phone to the store. Changes go through
 * setters that emit a signal only when the value differs, apart from the identity, which is
 * announced on each call. Where both change, the device is set before the status, so a slot
 * directly connected to `statusChanged` already sees the matching device. The coroutines take
 * their arguments by value, because a reference could dangle once a task is suspended.
 */
#include "paired_phone.h"

#include "core/networking/default_ports.h"
#include "core/networking/lan_address_resolver.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"
#include "features/discovery/services/discovery_scanner.h"

namespace kestrelink {

using namespace Qt::StringLiterals;

PairedPhone::PairedPhone(std::shared_ptr<Clock> clock, FileConnectedDeviceStore store, QObject *parent)
    : QObject(parent), _clock(std::move(clock)), _store(std::move(store))
{
}

int PairedPhone::advertisedPort() const
{
    // An empty std::function throws when called, so the default port stands in until
    // setPortSource() has supplied one.
    return _port ? _port() : kDefaultApiPort;
}

void PairedPhone::setIdentity(DesktopIdentity identity)
{
    _identity = std::move(identity);
    Q_EMIT identityChanged();
}

void PairedPhone::setStatus(ConnectionStatus status)
{
    if (_status != status) {
        _status = status;
        Q_EMIT statusChanged();
    }
}

void PairedPhone::setLanIp(std::optional<QString> ip)
{
    if (_lanIp != ip) {
        _lanIp = std::move(ip);
        Q_EMIT lanIpChanged();
    }
}

void PairedPhone::setDevice(std::optional<ConnectedDevice> device)
{
    if (_device != device) {
        _device = std::move(device);
        Q_EMIT deviceChanged();
    }
}

void PairedPhone::restore()
{
    const std::optional<ConnectedDevice> stored = _store.load();
    if (!stored) {
        // Finding no phone must not hide an error already on show, so only other states become
        // waiting.
        if (_status != ConnectionStatus::error) {
            setStatus(ConnectionStatus::waiting);
        }
        return;
    }
    // The read rules already normalised the stored address.
    setDevice(stored);
    setStatus(ConnectionStatus::connected);
    qCDebug(lcPairing).noquote() << u"restored paired phone="_s + stored->name();
}

QCoro::Task<bool> PairedPhone::record(ConnectedDevice device)
{
    setDevice(device);
    setStatus(ConnectionStatus::connected);
    try {
        // The phone is current in memory before the write, so an IoError costs only the stored
        // copy and `paired` is still emitted.
        _store.save(device);
    } catch (const IoError &error) {
        qCWarning(lcPairing) << "paired phone not stored:" << error.message();
    }
    Q_EMIT paired();
    co_return true;
}

void PairedPhone::recordLater(ConnectedDevice device)
{
    setDevice(device);
    setStatus(ConnectionStatus::connected);
    try {
        _store.save(device);
    } catch (const std::exception &error) {
        qCWarning(lcPairing).nospace() << "storing the paired phone failed: " << error.what();
    }
    Q_EMIT paired();
}

QCoro::Task<ConnectedDevice> PairedPhone::rememberEndpoint(QString ip, int port,
                                                           std::optional<QString> deviceId,
                                                           std::optional<QString> name,
                                                           std::optional<QString> platform)
{
    const auto &paired = _device;
    const auto pick = [](const std::optional<QString> &given, const QString &fallback) {
        // An empty string counts as not given: with a stored name "Tablet", a given "" keeps
        // "Tablet".
        return given && !given->isEmpty() ? *given : fallback;
    };
    QString address = LanAddressResolver::normalizeIpv4(ip);
    // An address that normalises to nothing does not overwrite the known one.
    if (address.isEmpty()) {
        address = paired ? paired->ipAddress() : QString();
    }
    // With a phone already paired, `connectedAt` is carried over, so hearing from it again does
    // not move the pairing time; the clock is read only for a first endpoint.
    const ConnectedDevice device(pick(deviceId, paired ? paired->deviceId() : QString()),
                                 pick(name, paired ? paired->name() : u"Phone"_s),
                                 pick(platform, paired ? paired->platform() : u"android"_s), address,
                                 port > 0 ? port : ConnectedDevice::kDefaultPort,
                                 paired ? paired->connectedAt() : _clock->now());
    setDevice(device);
    // Without an id the endpoint is held in memory only: load() would reject such a record, and
    // the status stays as it was.
    if (!device.deviceId().isEmpty()) {
        setStatus(ConnectionStatus::connected);
        _store.save(device);
    }
    // Files waiting for this phone go now.
    Q_EMIT heard();
    co_return device;
}

QCoro::Task<> PairedPhone::forget()
{
    Q_EMIT unpairing();
    setDevice(std::nullopt);
    try {
        _store.clear();
    } catch (const IoError &error) {
        qCWarning(lcPairing) << "paired phone file not removed:" << error.message();
    }
    if (_status != ConnectionStatus::error) {
        setStatus(ConnectionStatus::waiting);
    }
    co_return;
}

QCoro::Task<bool> PairedPhone::mayActFrom(QString clientIp, DiscoveryScanner scanner)
{
    if (!_device) {
        co_return true;
    }
    const QString stored = LanAddressResolver::normalizeIpv4(_device->ipAddress());
    // With no usable stored address there is nothing to compare or probe. Both sides are
    // normalised, so two spellings of one address still match.
    if (stored.isEmpty() || LanAddressResolver::normalizeIpv4(clientIp) == stored) {
        co_return true;
    }
    // The phone has no secret after pairing and its id is no secret either (this computer announces
    // it), so a request from elsewhere is checked against the phone where it was.
    const QString pairedId = _device->deviceId();
    // The task is suspended here for the probe, and `_device` may change or go meanwhile. The
    // address and id were therefore copied beforehand, and `_device` is not read again afterwards.
    const std::optional<NearbyDevice> there =
        co_await scanner.probePhone(stored, static_cast<quint16>(_device->port()), kCheckTimeout);
    // An answer alone is not enough: if another device now has the old address, its id differs and
    // the request is accepted.
    const bool stillThere = there && there->deviceId() == pairedId;
    if (stillThere) {
        qCDebug(lcPairing).noquote()
            << u"a request naming the paired phone from %1 refused: it still answers at %2"_s.arg(clientIp,
                                                                                                  stored);
    }
    co_return !stillThere;
}

} // namespace kestrelink
