#pragma once

#include <QString>

#include <functional>

namespace kestrelink {

// The per-user folder that holds the state files ($XDG_DATA_HOME/Kestrelink on Linux). Looked up anew
// on every call; throws IoError when the platform has none.
QString appSupportDirectory();

// How stores find that folder; tests hand in a temporary one.
using SupportDirectoryProvider = std::function<QString()>;

} // namespace kestrelink
