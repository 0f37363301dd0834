#pragma once

namespace kestrelink {

// The HTTP API port that the desktop and the phone app both listen on unless told otherwise.
inline constexpr int kDefaultApiPort = 5656;

} // namespace kestrelink
