// Fuzzes what LAN discovery reads from other hosts: the probe a scanner sends (the responder decides
// whether to answer), the announce that answers a probe (read by the scanner with the sender's
// address), and a phone's answer to the HTTP discover probe. The first byte chooses the reader and the
// address the bytes came from; a fourth mode builds the datagrams this computer sends from the input's
// fields and reads them back.
// Checks, besides crashes and leaks:
// - a device that is listed has an id and a name, a TCP port and, from an announce, a usable IPv4
//   address;
// - an announce or invite that this computer writes is a datagram that reads back with its fields.
#include "features/discovery/models/discovery_datagram.h"
#include "features/discovery/services/discovery_responder.h"
#include "features/discovery/services/discovery_scanner.h"
#include "fuzz_support.h"

#include <QLoggingCategory>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

using namespace kestrelink;
using kestrelink::fuzz::require;

namespace {

const std::array<QString, 4> kSenders{QStringLiteral("192.168.77.23"), QStringLiteral("::ffff:192.168.77.24"),
                                      QStringLiteral("127.0.0.1"), QStringLiteral("8.8.8.8")};

void requireListable(const std::optional<NearbyDevice> &device)
{
    if (!device) {
        return;
    }
    require(!device->deviceId().trimmed().isEmpty(), "a device without an id is listed");
    require(!device->name().trimmed().isEmpty(), "a device without a name is listed");
    require(device->port() > 0 && device->port() <= 65535, "a device with no TCP port is listed");
}

QString field(const QList<QByteArray> &fields, qsizetype i)
{
    return i < fields.size() ? QString::fromUtf8(fields[i]) : QString();
}

void writeAndRead(const QByteArray &input)
{
    const QList<QByteArray> fields = input.split('\0');
    const int port = fields.isEmpty() ? 0 : static_cast<int>(qHash(fields.constFirst()) % 65536);

    const discovery::Announce announce{field(fields, 1), field(fields, 2), field(fields, 3), port,
                                       field(fields, 4), field(fields, 5)};
    const std::optional<Json> readAnnounce =
        discovery::readMessage(discovery::announce(announce), "announce");
    require(readAnnounce.has_value(), "an announce this computer writes does not read back");
    require(jsonfile::optionalText(*readAnnounce, "id").value_or(QString()) == announce.id &&
                jsonfile::optionalText(*readAnnounce, "name").value_or(QString()) == announce.name &&
                readAnnounce->value("port", -1) == announce.port,
            "an announce reads back with other fields");

    const discovery::PairInvite invite{field(fields, 1), field(fields, 2), field(fields, 3),
                                       field(fields, 4), field(fields, 5), port,
                                       field(fields, 6)};
    const std::optional<Json> readInvite =
        discovery::readMessage(discovery::pairInvite(invite), "pair_invite");
    require(readInvite.has_value(), "an invite this computer writes does not read back");
    require(jsonfile::optionalText(*readInvite, "requestId").value_or(QString()) == invite.requestId &&
                jsonfile::optionalText(*readInvite, "toDeviceId").value_or(QString()) == invite.toDeviceId,
            "an invite reads back with other fields");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("kestrelink.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || size > std::size_t{discovery::kMaxDatagram} * 8) {
        return 0;
    }
    const QString sender = kSenders[(data[0] >> 2) % kSenders.size()];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 4) {
    case 0:
        DiscoveryResponder::_isDiscoverProbe(bytes);
        break;
    case 1: {
        const std::optional<NearbyDevice> device = DiscoveryScanner::_parseAnnounce(bytes, sender);
        requireListable(device);
        if (device) {
            require(DiscoveryScanner::_isUsableIpv4(device->ip()),
                    "an announced device has no usable address");
        }
        break;
    }
    case 2:
        requireListable(DiscoveryScanner::_parseHttpAnswer(bytes, QStringLiteral("192.168.77.25")));
        break;
    default:
        writeAndRead(bytes);
        break;
    }
    return 0;
}
