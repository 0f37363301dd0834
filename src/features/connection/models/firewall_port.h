#pragma once

#include <QList>
#include <QString>

namespace kestrelink {

// A port, or a range of ports, that phones reach this computer on, with its protocol.
class FirewallPort {
public:
    enum class Protocol { tcp, udp };

    FirewallPort(Protocol protocol, int first, int last) : _protocol(protocol), _first(first), _last(last) {}
    FirewallPort(Protocol protocol, int port) : FirewallPort(protocol, port, port) {}

    Protocol protocol() const { return _protocol; }
    int first() const { return _first; }
    int last() const { return _last; }
    bool isRange() const { return _last > _first; }

    // "tcp" or "udp".
    QString protocolName() const;
    // "5656", or "32768-60999" for a range (firewalld's and nft's form).
    QString portText() const;
    // "5656/tcp".
    QString text() const;
    // "5656/tcp", or "32768:60999/tcp" for a range (ufw's form).
    QString ufwText() const;

    // "5656/tcp, 5657/udp and 2121/tcp".
    static QString listText(const QList<FirewallPort> &ports);

    bool operator==(const FirewallPort &) const = default;

private:
    Protocol _protocol;
    int _first;
    int _last;
};

} // namespace kestrelink
