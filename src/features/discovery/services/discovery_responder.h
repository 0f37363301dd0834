#pragma once

#include "features/discovery/models/discovery_datagram.h"

#include <QCoroTask>
#include <QObject>
#include <QUdpSocket>

#include <functional>
#include <memory>

namespace kestrelink {

// Makes this computer visible on the LAN: answers every discover probe on UDP 5657 (unicast,
// broadcast or the multicast group) with an announce sent back to the prober.
class DiscoveryResponder : public QObject {
    Q_OBJECT

public:
    using TextProvider = std::function<QString()>;
    using PortProvider = std::function<int()>;

    // Datagrams handled in one go before the event loop gets a turn: a flood of probes is answered
    // without starving the window or the servers.
    static constexpr int kDatagramsPerTurn = 32;

    explicit DiscoveryResponder(quint16 port = discovery::kPort, QObject *parent = nullptr);
    ~DiscoveryResponder() override;

    // Binds a fresh socket (stopping first). `deviceId` and `platform` are fixed for this run; the
    // providers are asked at each reply. A bind failure leaves the responder stopped.
    QCoro::Task<> start(QString deviceId, QString platform, TextProvider nameProvider,
                        TextProvider ipProvider, PortProvider portProvider,
                        TextProvider pairedPhoneIdProvider);
    QCoro::Task<> stop();

    bool isListening() const { return _socket != nullptr; }
    // The bound port while listening (tests bind port 0), else 0.
    quint16 boundPort() const { return _socket ? _socket->localPort() : 0; }

    // A JSON object in valid UTF-8 whose `app` is "kestrelink" and `type` is "discover".
    static bool _isDiscoverProbe(const QByteArray &bytes);

private:
    struct Run {
        QString deviceId;
        QString platform;
        TextProvider name;
        TextProvider ip;
        PortProvider port;
        TextProvider pairedPhoneId;
    };

    void readPending();
    void answer(const QNetworkDatagram &datagram);
    void closeSocket();

    quint16 _port;
    std::unique_ptr<QUdpSocket> _socket;
    Run _run;
};

} // namespace kestrelink
