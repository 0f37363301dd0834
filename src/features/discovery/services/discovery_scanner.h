#pragma once

#include "core/networking/default_ports.h"
#include "core/networking/network_interface_info.h"
#include "features/discovery/models/discovery_datagram.h"
#include "features/discovery/models/nearby_device.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrelink {

// Finds phones on the LAN: first by UDP (discover probes answered by announces), and when nothing
// answers that way by asking every host of the local /24 networks over HTTP. Keeps no state between
// calls; every socket it opens is closed before the call completes.
class DiscoveryScanner {
public:
    struct Options {
        quint16 udpPort = discovery::kPort;
        quint16 httpPort = kDefaultApiPort;
        std::chrono::milliseconds listenWindow{3000};
    };

    static constexpr int kProbeRounds = 3;
    static constexpr std::chrono::milliseconds kRoundPause{120};
    static constexpr int kHttpBatch = 32;
    static constexpr std::chrono::milliseconds kConnectTimeout{280};
    static constexpr std::chrono::milliseconds kIdleTimeout{400};
    // A host that keeps the idle rule alive by trickling bytes is given up after this in all.
    static constexpr std::chrono::milliseconds kProbeDeadline{2000};
    // Devices one scan keeps, far above any real network; answers past it are dropped.
    static constexpr qsizetype kMaxDevicesPerScan = 256;
    // Datagrams read per look at the socket in the listening window; the rest wait for the next.
    static constexpr int kDatagramsPerLook = 64;
    // A probe's answer is a small JSON object; a host that keeps sending is given up.
    static constexpr qsizetype kMaxProbeAnswer = 64 * 1024;
    static constexpr int kInviteRepeats = 4;
    static constexpr std::chrono::milliseconds kInvitePause{80};

    explicit DiscoveryScanner(NetworkInterfaceSource interfaces = systemNetworkInterfaces)
        : DiscoveryScanner(std::move(interfaces), Options())
    {
    }
    DiscoveryScanner(NetworkInterfaceSource interfaces, Options options)
        : _interfaces(std::move(interfaces)), _options(options)
    {
    }

    // Asked between steps; true ends the scan early with what it has (the window is closing).
    using Cancelled = std::function<bool()>;

    // The device id that a scan leaves out: a fixed one, or one read again at every answer (this
    // computer's own id, which start-up may still be reading when a scan begins).
    class ExcludedId {
    public:
        ExcludedId(std::nullopt_t = std::nullopt) {}
        ExcludedId(std::optional<QString> id) : _read([id] { return id; }) {}
        ExcludedId(const QString &id) : ExcludedId(std::optional<QString>(id)) {}
        explicit ExcludedId(std::function<std::optional<QString>()> read) : _read(std::move(read)) {}
        bool matches(const QString &deviceId) const;

    private:
        std::function<std::optional<QString>()> _read;
    };

    // Every device that answered, first answer per id, never `excludeDeviceId`. Never fails.
    QCoro::Task<QList<NearbyDevice>> scan(ExcludedId excludeDeviceId, Cancelled cancelled = {}) const;
    // The HTTP half alone: every host of each local /24 network, 32 at a time.
    QCoro::Task<QList<NearbyDevice>> scanHttpSubnet(ExcludedId excludeDeviceId,
                                                    Cancelled cancelled = {}) const;
    // Sends the invite datagram four times to the phone; failures end in a diagnostic line only.
    QCoro::Task<> sendPairInvite(QString fromDeviceId, QString fromName, QString fromPlatform, QString ip,
                                 int port, QString requestId, QString toDeviceId, QString targetIp) const;

    QCoro::Task<std::optional<NearbyDevice>> _probeHttpPhone(QString ip) const;
    // The same probe of one phone on a port of its own (the paired phone's stored port).
    QCoro::Task<std::optional<NearbyDevice>>
    probePhone(QString ip, quint16 port, std::chrono::milliseconds connectTimeout = kConnectTimeout) const;
    static std::optional<NearbyDevice> _parseAnnounce(const QByteArray &bytes, const QString &senderAddress);
    static QString _preferReachableIpv4(const QString &observedIp, const QString &announcedIp);
    static bool _isUsableIpv4(const QString &text);
    static bool _isPrivateLanIpv4(const QString &text);
    // The JSON body of a phone's discover answer as a device at `ip`; none when it is not a phone's.
    static std::optional<NearbyDevice> _parseHttpAnswer(const QByteArray &bytes, const QString &ip);

    // Where the probes of a scan go, in order: the group, the limited broadcast, then a.b.c.255 for
    // every interface address a.b.c.d. A list of loopback interfaces alone gets only the last.
    static QList<QHostAddress> probeTargets(const QList<NetworkInterfaceInfo> &interfaces);

private:
    QCoro::Task<QList<NearbyDevice>> scanUdp(ExcludedId excludeDeviceId, Cancelled cancelled) const;

    NetworkInterfaceSource _interfaces;
    Options _options;
};

} // namespace kestrelink
