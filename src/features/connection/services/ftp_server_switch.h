#pragma once

#include "core/platform/save_folder_service.h"
#include "simple_ftp_server.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace kestrelink {

// Turns the FTP server on and off from the connection settings: on, over the save folder (created
// when missing), when FTP is enabled and has a password; off otherwise. Every apply restarts it, so
// a change of the settings drops the connected clients.
class FtpServerSwitch {
public:
    explicit FtpServerSwitch(SaveFolderService &saveFolder) : _saveFolder(saveFolder) {}

    // Throws SocketError when the port cannot be bound; the server is then stopped.
    QCoro::Task<> apply(bool enabled, QString username, QString password, int port);
    // Closes the listener and every client at once.
    void stop();

    const SimpleFtpServer &server() const { return _server; }

private:
    SaveFolderService &_saveFolder;
    SimpleFtpServer _server;
    // Counts the applies: one that waited while a newer one began, or while the switch went away,
    // leaves the server alone.
    std::shared_ptr<quint64> _applies = std::make_shared<quint64>(0);
};

} // namespace kestrelink
