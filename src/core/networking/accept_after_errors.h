#pragma once

#include <QLoggingCategory>
#include <QTcpServer>
#include <QTimer>

#include <chrono>

namespace kestrelink {

// When accepting fails (the process is out of descriptors), QTcpServer stops accepting for good. This
// makes `server` try again a moment after each failure, when some may have been freed. Accepting stays
// paused until then, so one retry at most is pending.
inline void acceptAgainAfterErrors(QTcpServer &server, const QLoggingCategory &category,
                                   std::chrono::milliseconds retry = std::chrono::milliseconds(100))
{
    QObject::connect(&server, &QTcpServer::acceptError, &server,
                     [&server, &category, retry](QAbstractSocket::SocketError error) {
                         qCDebug(category) << "accept failed:" << error << "; trying again shortly";
                         QTimer::singleShot(retry, &server, [&server] {
                             if (server.isListening()) {
                                 server.resumeAccepting();
                             }
                         });
                     });
}

} // namespace kestrelink
