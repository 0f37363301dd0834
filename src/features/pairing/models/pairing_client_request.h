#pragma once

#include <QString>

#include <optional>

namespace kestrelink {

// The body of a pair request by token or by code, with the address it came from.
struct PairingClientRequest {
    QString phoneDeviceId;
    QString phoneName;
    QString platform;
    std::optional<QString> token;
    std::optional<QString> code;
    QString clientIp;
};

} // namespace kestrelink
