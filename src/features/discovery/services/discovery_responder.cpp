#include "discovery_responder.h"

#include "core/utils/json_file.h"
#include "core/utils/logging.h"

#include <QNetworkDatagram>
#include <QVariant>

namespace kestrelink {

using namespace Qt::StringLiterals;

DiscoveryResponder::DiscoveryResponder(quint16 port, QObject *parent) : QObject(parent), _port(port) {}

DiscoveryResponder::~DiscoveryResponder() = default;

QCoro::Task<> DiscoveryResponder::start(QString deviceId, QString platform, TextProvider nameProvider,
                                        TextProvider ipProvider, PortProvider portProvider,
                                        TextProvider pairedPhoneIdProvider)
{
    co_await stop();
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, _port,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qCDebug(lcPairing).noquote() << u"discovery responder bind failed: "_s + socket->errorString();
        co_return;
    }
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
    if (!socket->joinMulticastGroup(QHostAddress(QString::fromLatin1(discovery::kMulticastGroup)))) {
        qCDebug(lcPairing).noquote() << u"discovery multicast join failed: "_s + socket->errorString();
    }
    _run = Run{std::move(deviceId),   std::move(platform),     std::move(nameProvider),
               std::move(ipProvider), std::move(portProvider), std::move(pairedPhoneIdProvider)};
    connect(socket.get(), &QUdpSocket::readyRead, this, &DiscoveryResponder::readPending);
    _socket = std::move(socket);
}

QCoro::Task<> DiscoveryResponder::stop()
{
    closeSocket();
    co_return;
}

void DiscoveryResponder::closeSocket()
{
    if (_socket) {
        _socket->disconnect(this);
        _socket->close();
        _socket.reset();
    }
}

void DiscoveryResponder::readPending()
{
    // At most a turn's share here: the socket's read notifier stays armed while datagrams wait, so
    // the rest comes with the next turn of the event loop. (Reading them from anywhere but this
    // signal would leave Qt expecting a read after a signal that found nothing, and it would stop
    // signalling for good.)
    for (int handled = 0; handled < kDatagramsPerTurn && _socket && _socket->hasPendingDatagrams();
         ++handled) {
        if (_socket->pendingDatagramSize() > discovery::kMaxDatagram) {
            _socket->readDatagram(nullptr, 0);
            continue;
        }
        const QNetworkDatagram datagram = _socket->receiveDatagram(discovery::kMaxDatagram);
        if (datagram.isValid()) {
            answer(datagram);
        }
    }
}

void DiscoveryResponder::answer(const QNetworkDatagram &datagram)
{
    if (!_isDiscoverProbe(datagram.data())) {
        return;
    }
    qCDebug(lcPairing).noquote() << u"discovery UDP probe from %1:%2"_s.arg(
        datagram.senderAddress().toString(), QString::number(datagram.senderPort()));
    const QByteArray reply = discovery::announce(
        {_run.deviceId, _run.name(), _run.ip(), _run.port(), _run.platform, _run.pairedPhoneId()});
    // A reply that cannot be sent is dropped; the next probe gets another.
    _socket->writeDatagram(reply, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
}

bool DiscoveryResponder::_isDiscoverProbe(const QByteArray &bytes)
{
    return discovery::readMessage(bytes, "discover").has_value();
}

} // namespace kestrelink
