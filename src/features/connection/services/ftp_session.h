#pragma once

#include "core/http/socket_waiter.h"
#include "features/connection/services/ftp_root.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrelink {

// One FTP control connection: reads its command lines one at a time and answers them; LIST, NLST,
// RETR and STOR move their bytes over a data connection of their own, opened after PASV or PORT. Every
// path a command names stays inside the root folder, links included.
class FtpSession {
public:
    // How long the session waits; tests shorten them.
    struct Timeouts {
        // For the data connection to open after 150 (the client to connect, or we to it).
        std::chrono::milliseconds data{std::chrono::seconds(20)};
        // Before "530 Login incorrect.", to slow down password guessing.
        std::chrono::milliseconds failedLogin{std::chrono::seconds(1)};
    };

    // A command line longer than this without a line feed is refused and the session closed.
    static constexpr qsizetype kMaxCommandLineBytes = 4096;
    // The third wrong password of a session closes it.
    static constexpr int kMaxFailedLogins = 3;
    // Bytes moved at once between a file and a data connection; Qt's read buffer of a data connection
    // is held to it, and a download waits while more than kMaxUnsentBytes are still queued, so that
    // a slow peer or disk holds the other side back instead of filling memory.
    static constexpr qint64 kDataChunk = 256 * 1024;
    static constexpr qint64 kMaxUnsentBytes = 1024 * 1024;
    // Replies that the client has not taken: past this, no further command is read until it does.
    static constexpr qint64 kMaxUnsentReplyBytes = 64 * 1024;
    // How long a closing session still sends its last replies and drains what the client sends.
    static constexpr std::chrono::seconds kLinger{2};

    FtpSession(std::unique_ptr<QTcpSocket> control, QString username, QString password, QString root,
               Timeouts timeouts);
    ~FtpSession();
    FtpSession(const FtpSession &) = delete;
    FtpSession &operator=(const FtpSession &) = delete;

    // Greets the client and serves its commands until the session ends.
    QCoro::Task<> run();
    // Ends the session: drops any data connection and listener and closes the control connection once
    // the replies already written have gone out. Idempotent.
    void close();

private:
    enum class DataAction { list, nameList, retrieve, store };
    using Clock = std::chrono::steady_clock;

    QCoro::Task<> _handleLine(QString line);
    QCoro::Task<> _login(const QString &password);
    void _passive();
    void _active(const QString &argument);
    // Sends 150, opens the data connection, runs `action` on it and answers 226, 426 or 425.
    QCoro::Task<> _withDataSocket(DataAction action, QString path);
    QCoro::Task<std::unique_ptr<QTcpSocket>> _openDataSocket();
    QCoro::Task<> _transfer(QTcpSocket &data, DataAction action, const QString &path);
    QCoro::Task<> _sendFile(QTcpSocket &data, SocketWaiter &waiter, const QString &path);
    QCoro::Task<> _receiveFile(QTcpSocket &data, SocketWaiter &waiter, const QString &path);
    QByteArray _listing(bool detailed) const;

    bool _requireAuth();
    void _write(const QString &reply);

    QCoro::Task<bool> _readControl();
    QCoro::Task<> _waitForReplies();
    QCoro::Task<> _finish();
    void _markClosed();

    std::unique_ptr<QTcpSocket> _control;
    SocketWaiter _controlWaiter;
    QString _username;
    QString _password;
    FtpRoot _root;
    Timeouts _timeouts;
    bool _loggedIn = false;
    QString _givenUser;
    QString _cwd;
    int _failedLogins = 0;
    std::unique_ptr<QTcpServer> _passiveServer;
    std::optional<QHostAddress> _activeAddress;
    std::optional<qint64> _activePort;
    // The data connection of the transfer under way, owned by it.
    QTcpSocket *_dataSocket = nullptr;
    QByteArray _input;
    bool _closed = false;
};

} // namespace kestrelink
