#pragma once

#include "core/utils/json_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrelink {

// The UDP datagrams of LAN discovery: compact JSON objects, UTF-8, keys in a fixed order.
namespace discovery {

inline constexpr quint16 kPort = 5657;
inline constexpr const char *kMulticastGroup = "224.0.0.167";
// Datagrams longer than this are not looked at.
inline constexpr qsizetype kMaxDatagram = 1024;

// The 44-byte probe a scanner sends to find peers.
QByteArray discoverProbe();

struct Announce {
    QString id;
    QString name;
    QString ip;
    int port = 0;
    QString platform;
    QString pairedPhoneId;
};
// A desktop's answer to a probe.
QByteArray announce(const Announce &values);

struct PairInvite {
    QString requestId;
    QString fromDeviceId;
    QString fromName;
    QString fromPlatform;
    QString ip;
    int port = 0;
    QString toDeviceId;
};
// This computer's nearby invite to one phone.
QByteArray pairInvite(const PairInvite &values);

// The datagram as a JSON object when it is valid UTF-8 and its `app` is "kestrelink" and its
// `type` is `type`; other keys are not looked at.
std::optional<Json> readMessage(const QByteArray &bytes, const char *type);

} // namespace discovery

} // namespace kestrelink
