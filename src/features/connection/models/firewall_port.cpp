/*
 * Formats a port or port range with its protocol for people and for the command forms of the
 * firewall tools.
 */
#include "firewall_port.h"

#include <QCoreApplication>

namespace kestrelink {

using namespace Qt::StringLiterals;

QString FirewallPort::protocolName() const
{
    return _protocol == Protocol::tcp ? u"tcp"_s : u"udp"_s;
}

QString FirewallPort::portText() const
{
    return isRange() ? u"%1-%2"_s.arg(_first).arg(_last) : QString::number(_first);
}

QString FirewallPort::text() const
{
    return portText() + u'/' + protocolName();
}

QString FirewallPort::ufwText() const
{
    return (isRange() ? u"%1:%2"_s.arg(_first).arg(_last) : QString::number(_first)) + u'/' + protocolName();
}

QString FirewallPort::listText(const QList<FirewallPort> &ports)
{
    QStringList texts;
    for (const FirewallPort &port : ports) {
        texts.append(port.text());
    }
    // An empty list gives an empty string and a single port its own text, so at least two texts
    // are left for the sentence below.
    if (texts.size() < 2) {
        return texts.value(0);
    }
    const QString last = texts.takeLast();
    // Three ports a, b and c become "a, b and c"; two become "a and b", as the join then holds one
    // text and adds no comma.
    return QCoreApplication::translate("FirewallPort", "%1 and %2").arg(texts.join(u", "_s), last);
}

} // namespace kestrelink
