#include "lan_address_resolver.h"

#include <QHostAddress>

#include <algorithm>
#include <array>
#include <limits>

namespace kestrelink {

namespace {

using namespace Qt::StringLiterals;

// Virtual, tunnel and bridge adapters never carry the address a phone can reach. Matched anywhere
// in the lower-cased name.
constexpr std::array kSkippedInterfaceFragments{u"loopback", u"vmnet", u"vbox",  u"docker", u"br-",
                                                u"tun",      u"tap",   u"utun",  u"awdl",   u"llw",
                                                u"dummy",    u"veth",  u"bridge"};

// Linux's bridges for virtual machines and containers, and its overlay and VPN links, by the names
// their tools give them: matched at the start of the lower-cased name, since some are short.
constexpr std::array kSkippedInterfacePrefixes{u"virbr",   u"lxcbr",     u"lxdbr", u"cni", u"podman",
                                               u"flannel", u"tailscale", u"wg",    u"zt"};

// Loopback devices by the names systems give them, matched whole and in any case: "lo" inside a
// longer name ("wlo1", "Local Area Connection") says nothing.
constexpr std::array kLoopbackNames{u"lo", u"lo0", u"Loopback Pseudo-Interface 1"};

// The four numbers of a dotted quad, each within 0..255; none for any other text.
std::optional<std::array<int, 4>> dottedQuad(const QString &text)
{
    const auto parts = text.split(u'.');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    std::array<int, 4> numbers{};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok || numbers[i] < 0 || numbers[i] > 255) {
            return std::nullopt;
        }
    }
    return numbers;
}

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
    // Ethernet and Wi-Fi: "Ethernet", "Wi-Fi", and Linux's eth0, enp3s0, wlan0, wlp2s0, wlo1.
    return lower.startsWith(u"en"_s) || lower.startsWith(u"eth"_s) || lower.startsWith(u"wi"_s) ||
                   lower.startsWith(u"wl"_s)
               ? 0
               : 1;
}

bool isSkippedInterface(const NetworkInterfaceInfo &interface)
{
    const auto hasName = [&](const auto &loopbackName) {
        return interface.name.compare(QStringView(loopbackName), Qt::CaseInsensitive) == 0;
    };
    if (interface.loopback || std::any_of(kLoopbackNames.begin(), kLoopbackNames.end(), hasName)) {
        return true;
    }
    const QString lower = interface.name.toLower();
    return std::any_of(kSkippedInterfaceFragments.begin(), kSkippedInterfaceFragments.end(),
                       [&](const auto &fragment) { return lower.contains(QStringView(fragment)); }) ||
           std::any_of(kSkippedInterfacePrefixes.begin(), kSkippedInterfacePrefixes.end(),
                       [&](const auto &prefix) { return lower.startsWith(QStringView(prefix)); });
}

struct Candidate {
    QString address;
    QString interfaceName;
    // The metric of the default route through the candidate's interface, none when it carries none.
    std::optional<int> defaultRouteMetric;
};

// Addresses on an interface that carries a default route come first, the lowest metric first: that
// is the network the computer really uses, where a phone on the same Wi-Fi finds it.
int routeRank(const Candidate &candidate)
{
    return candidate.defaultRouteMetric.value_or(std::numeric_limits<int>::max());
}

} // namespace

LanAddressResolver::LanAddressResolver(NetworkInterfaceSource source) : _source(std::move(source)) {}

std::optional<QString> LanAddressResolver::primaryIpv4() const
{
    QList<Candidate> candidates;
    const auto interfaces = _source();
    for (const auto &interface : interfaces) {
        if (isSkippedInterface(interface)) {
            continue;
        }
        for (const auto &text : interface.addresses) {
            const QHostAddress address(text);
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() ||
                text.startsWith(u"169.254."_s)) {
                continue;
            }
            candidates.append({text, interface.name, interface.defaultRouteMetric});
        }
    }
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (routeRank(a) != routeRank(b)) {
            return routeRank(a) < routeRank(b);
        }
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
    return isUsableIpv4(normalizeIpv4(text), LinkLocal::Refused);
}

bool LanAddressResolver::isUsableIpv4(const QString &address, LinkLocal linkLocal)
{
    if (!dottedQuad(address)) {
        return false;
    }
    if (address == u"0.0.0.0"_s || address == u"127.0.0.1"_s || address == u"255.255.255.255"_s) {
        return false;
    }
    return linkLocal == LinkLocal::Accepted || !address.startsWith(u"169.254."_s);
}

bool LanAddressResolver::isPrivateLanIpv4(const QString &address)
{
    if (!isUsableIpv4(address, LinkLocal::Accepted)) {
        return false;
    }
    const auto numbers = *dottedQuad(address);
    const int first = numbers[0];
    const int second = numbers[1];
    return first == 10 || (first == 192 && second == 168) || (first == 172 && second >= 16 && second <= 31);
}

} // namespace kestrelink
