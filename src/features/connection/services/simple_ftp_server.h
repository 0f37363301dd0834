#pragma once

#include "ftp_session.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>
#include <optional>
#include <vector>

namespace kestrelink {

// A minimal FTP server that exposes one folder to one user name and password. Every client is served
// by its own FtpSession coroutine on the event loop; the server only accepts and keeps the list.
class SimpleFtpServer : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultPort = 2121;

    explicit SimpleFtpServer(FtpSession::Timeouts timeouts = {}, QObject *parent = nullptr);
    ~SimpleFtpServer() override;

    // Drops every connected client, then listens on 0.0.0.0:port (0 lets the system choose) with these
    // settings, creating the root folder when it is missing. With an empty password the server stays
    // stopped. Throws SocketError with the system's text when the port cannot be bound, IoError when
    // the root folder cannot be created; either way the server is left stopped.
    QCoro::Task<> start(QString username, QString password, int port, QString root);
    // Closes every session, then stops listening. Harmless when stopped.
    QCoro::Task<> stop();

    bool isRunning() const { return _server != nullptr; }
    // The port really bound, none while stopped.
    std::optional<int> port() const { return _port; }
    int sessionCount() const { return static_cast<int>(_sessions.size()); }

private:
    void _acceptPending();
    QCoro::Task<> _serve(std::unique_ptr<QTcpSocket> socket);

    FtpSession::Timeouts _timeouts;
    std::unique_ptr<QTcpServer> _server;
    std::optional<int> _port;
    QString _username;
    QString _password;
    QString _root;
    // Open sessions in the order they were accepted; each is owned by the coroutine that runs it.
    std::vector<FtpSession *> _sessions;
};

} // namespace kestrelink
