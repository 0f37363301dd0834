/*
 * Gives each pairing connection status a fixed, untranslated word.
 */
#include "connection_status.h"

namespace kestrelink {

QString connectionStatusName(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::waiting:
        return QStringLiteral("waiting");
    case ConnectionStatus::pairing:
        return QStringLiteral("pairing");
    case ConnectionStatus::connected:
        return QStringLiteral("connected");
    case ConnectionStatus::error:
        return QStringLiteral("error");
    // Leaves the switch for the final return, which also covers a value outside the enum.
    case ConnectionStatus::disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

} // namespace kestrelink
