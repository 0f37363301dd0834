#pragma once

#include "core/utils/json_file.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>

namespace kestrelink {

// The small JSON requests this computer makes of a phone (an unpair notice, an invite), and the
// port a phone names in its requests.
namespace phonehttp {

inline constexpr std::chrono::seconds kConnectTimeout{4};
inline constexpr std::chrono::seconds kResponseTimeout{6};
// The phone's answers are small JSON objects; a longer one is cut off and counts as a failure.
inline constexpr qint64 kMaxAnswer = 64 * 1024;

// Posts a JSON object and answers the JSON object that comes back ({"success": false, "error":
// "invalid_json"} for anything else); throws SocketError on failure or time-out.
QCoro::Task<Json> postJson(Json body, QUrl uri,
                           std::chrono::milliseconds limit = kConnectTimeout + kResponseTimeout);

// The "port" of a request body when it is a valid port (a number or digits), else `fallback` (the
// phone's default port when that is not set).
int portFromBody(const Json &body, int fallback);

} // namespace phonehttp

} // namespace kestrelink
