/*
 * Matches the FTP server to the given settings, letting a newer apply() overtake one that still
 * waits for the save folder.
 */
#include "ftp_server_switch.h"

#include "core/networking/socket_error.h"
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"

namespace kestrelink {

QCoro::Task<> FtpServerSwitch::apply(bool enabled, QString username, QString password, int port)
{
    // This copy keeps the counter alive if the switch is destroyed during the wait. A use count of
    // 1 afterwards means the switch is gone, so no member may be touched.
    const std::shared_ptr<quint64> applies = _applies;
    const quint64 mine = ++*applies;
    if (!enabled || password.isEmpty()) {
        co_await _server.stop();
        co_return;
    }
    const QString root = co_await _saveFolder.ensureDefaultSaveFolder();
    if (applies.use_count() == 1 || *applies != mine) {
        co_return;
    }
    try {
        co_await _server.start(std::move(username), std::move(password), port, root);
    } catch (const SocketError &error) {
        qCDebug(lcFtp).noquote() << QStringLiteral("ftp bind failed: ") + error.message();
        throw;
    }
}

void FtpServerSwitch::stop()
{
    // Stopping finishes without waiting: the sessions end on their own once closed.
    runDetached(_server.stop(), lcFtp(), "stopping the FTP server");
}

} // namespace kestrelink
