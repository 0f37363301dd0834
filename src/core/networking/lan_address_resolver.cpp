#include "lan_address_resolver.h"

#include <QHostAddress>

#include <algorithm>
#include <array>

namespace kestrelink {

namespace {

using namespace Qt::StringLiterals;

// Virtual, tunnel and loopback adapters never carry the address a phone can reach. Matched anywhere
// in the lower-cased name, so "Local Area Connection" is skipped for its "lo" as well.
constexpr std::array kSkippedInterfaceFragments{u"lo",  u"loopback", u"vmnet", u"vbox",  u"docker",
                                                u"br-", u"tun",      u"tap",   u"utun",  u"awdl",
                                                u"llw", u"dummy",    u"veth",  u"bridge"};

bool isInRange172_16(const QString &address)
{
    const auto parts = address.split(u'.');
    if (parts.size() != 4 || parts[0] != u"172"_s) {
        return false;
    }
    bool ok = false;
    const int second = parts[1].toInt(&ok);
    return ok && second >= 16 && second <= 31;
}

int addressRank(const QString &address)
{
    if (address.startsWith(u"192.168."_s)) {
        return 0;
    }
    if (address.startsWith(u"10."_s)) {
        return 1;
    }
    if (isInRange172_16(address)) {
        return 2;
    }
    return 10;
}

int interfaceRank(const QString &name)
{
    const QString lower = name.toLower();
    return lower.startsWith(u"en"_s) || lower.startsWith(u"eth"_s) || lower.startsWith(u"wi"_s) ? 0 : 1;
}

bool isSkippedInterface(const QString &name)
{
    const QString lower = name.toLower();
    return std::any_of(kSkippedInterfaceFragments.begin(), kSkippedInterfaceFragments.end(),
                       [&](const auto &fragment) { return lower.contains(QStringView(fragment)); });
}

struct Candidate {
    QString address;
    QString interfaceName;
};

} // namespace

LanAddressResolver::LanAddressResolver(NetworkInterfaceSource source) : _source(std::move(source)) {}

std::optional<QString> LanAddressResolver::primaryIpv4() const
{
    QList<Candidate> candidates;
    const auto interfaces = _source();
    for (const auto &interface : interfaces) {
        if (isSkippedInterface(interface.name)) {
            continue;
        }
        for (const auto &text : interface.addresses) {
            const QHostAddress address(text);
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() ||
                text.startsWith(u"169.254."_s)) {
                continue;
            }
            candidates.append({text, interface.name});
        }
    }
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        const int rankA = addressRank(a.address);
        const int rankB = addressRank(b.address);
        if (rankA != rankB) {
            return rankA < rankB;
        }
        return interfaceRank(a.interfaceName) < interfaceRank(b.interfaceName);
    });
    return candidates.first().address;
}

QString LanAddressResolver::normalizeIpv4(const QString &text)
{
    QString value = text.trimmed();
    if (value.startsWith(u'[') && value.endsWith(u']')) {
        value = value.mid(1, value.size() - 2);
    }
    const auto zone = value.indexOf(u'%');
    if (zone >= 0) {
        value.truncate(zone);
    }
    if (value.startsWith(u"::ffff:"_s, Qt::CaseInsensitive)) {
        value.remove(0, 7);
    }
    return value.trimmed();
}

bool LanAddressResolver::isUsableLanIpv4(const QString &text)
{
    const QString value = normalizeIpv4(text);
    const auto parts = value.split(u'.');
    if (parts.size() != 4) {
        return false;
    }
    for (const auto &part : parts) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok || number < 0 || number > 255) {
            return false;
        }
    }
    return value != u"0.0.0.0"_s && value != u"127.0.0.1"_s && value != u"255.255.255.255"_s &&
           !value.startsWith(u"169.254."_s);
}

} // namespace kestrelink
