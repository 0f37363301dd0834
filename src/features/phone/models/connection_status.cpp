/*
 * Turns a connection state into the lower-case word that PairedPhone hands to QML as its `status`.
 */
#include "connection_status.h"

#include "core/utils/enum_names.h"

namespace kestrelink {

QString connectionStatusName(ConnectionStatus status)
{
    // The 5 is the number of rows: a new enumerator needs its own row here and a higher count.
    static constexpr EnumNames<ConnectionStatus, 5> kNames(
        ConnectionStatus::disconnected, {{{ConnectionStatus::disconnected, u"disconnected"},
                                          {ConnectionStatus::waiting, u"waiting"},
                                          {ConnectionStatus::pairing, u"pairing"},
                                          {ConnectionStatus::connected, u"connected"},
                                          {ConnectionStatus::error, u"error"}}});
    return kNames.name(status);
}

} // namespace kestrelink
