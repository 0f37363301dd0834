#pragma once

#include <QObject>
#include <QString>

namespace kestrelink {

Q_NAMESPACE

// The connection state shown to the user.
enum class ConnectionStatus { disconnected, waiting, pairing, connected, error };
Q_ENUM_NS(ConnectionStatus)

QString connectionStatusName(ConnectionStatus status);

} // namespace kestrelink
