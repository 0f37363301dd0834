#pragma once

#include "core/http/socket_waiter.h"
#include "features/connection/services/ftp_login_throttle.h"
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
// path a command names stays inside the root folder, links included. A session that stays idle, a
// transfer that stops moving and a listing that is not read are all ended in bounded time, and what a
// session holds in memory is bounded whatever its client does.
class FtpSession {
public:
    using SteadyClock = std::chrono::steady_clock;

    // The client's address as one text, an IPv4 address mapped into IPv6 written as IPv4.
    static QString clientAddress(const QHostAddress &address);

    // How long the session waits; tests shorten them.
    struct Timeouts {
        // For the data connection to open after 150 (the client to connect, or we to it).
        std::chrono::milliseconds data{std::chrono::seconds(20)};
        // Before "530 Login incorrect." for an address's first wrong password (it doubles with each
        // further one); used when the session is not handed a throttle shared with others.
        std::chrono::milliseconds failedLogin{std::chrono::seconds(1)};
        // Without a command for this long, the control connection is closed with 421.
        std::chrono::milliseconds idle{std::chrono::minutes(5)};
        // A data connection on which nothing moves for this long is cut with 426.
        std::chrono::milliseconds dataStall{std::chrono::seconds(60)};
        // A client that has not logged in by then is closed with 421.
        std::chrono::milliseconds login{std::chrono::seconds(60)};
    };

    // A command line longer than this without a line feed is refused and the session closed.
    static constexpr qsizetype kMaxCommandLineBytes = 4096;
    // The third wrong password of a session closes it.
    static constexpr int kMaxFailedLogins = 3;
    // Replies that the client has not taken: past this, no further command is read until it does.
    static constexpr qint64 kMaxUnsentReplyBytes = 64 * 1024;
    // How long a closing session still sends its last replies and drains what the client sends.
    static constexpr std::chrono::seconds kLinger{2};
    // A listing is written while less than this is still queued on its data connection.
    static constexpr qint64 kMaxUnsentListingBytes = 256 * 1024;

    // `logins` is shared by all sessions of a server; without one the session slows its own guesses
    // only. Data connections are refused while fewer than `descriptorReserve` descriptors are left.
    FtpSession(std::unique_ptr<QTcpSocket> control, QString username, QString password, QString root,
               Timeouts timeouts, std::shared_ptr<FtpLoginThrottle> logins = nullptr,
               qint64 descriptorReserve = 0);
    ~FtpSession();
    FtpSession(const FtpSession &) = delete;
    FtpSession &operator=(const FtpSession &) = delete;

    // PASV listens on the first free port of `count` ports from `first` (so that a firewall needs to
    // let only those through), else on a port the system chooses. Until set: the system chooses.
    void setPassivePorts(int first, int count)
    {
        _passiveFirst = first;
        _passiveCount = count;
    }

    // Greets the client and serves its commands until the session ends.
    QCoro::Task<> run();
    // Ends the session: drops any data connection and listener and closes the control connection once
    // the replies already written have gone out. Idempotent.
    void close();
    // Ends the session at once with this last reply, its descriptor freed before returning: for a
    // server that needs the session's place for another client. Idempotent.
    void closeNow(const QString &reply);

    // The client's address, as the control connection saw it when accepted.
    const QString &peerAddress() const { return _peerAddress; }
    bool isLoggedIn() const { return _loggedIn; }
    // True once the session is ending, though it may still be sending its last replies.
    bool isClosing() const { return _closed; }

private:
    enum class DataAction { list, nameList, retrieve, store };

    QCoro::Task<> _handleLine(QString line);
    QCoro::Task<> _login(const QString &password);
    void _passive();
    void _active(const QString &argument);
    // Sends 150, opens the data connection, runs `action` on it and answers 226, 426 or 425.
    QCoro::Task<> _withDataSocket(DataAction action, QString path);
    QCoro::Task<std::unique_ptr<QTcpSocket>> _openDataSocket();
    QCoro::Task<> _transfer(QTcpSocket &data, DataAction action, const QString &path);
    // RETR and STOR: the file's bytes go through the kernel on a worker thread (SocketFilePump).
    QCoro::Task<> _sendFile(QTcpSocket &data, const QString &path);
    QCoro::Task<> _receiveFile(QTcpSocket &data, const QString &path);
    QCoro::Task<> _sendListing(QTcpSocket &data, SocketWaiter &waiter, bool detailed);
    // Throws when nothing has moved on the data connection for the stall time.
    void _throwIfStalled() const;
    // Waits for the data connection to move; throws when nothing has moved for the stall time.
    QCoro::Task<> _waitOnData(QTcpSocket &data, SocketWaiter &waiter);
    bool _descriptorsLow() const;

    bool _requireAuth();
    void _write(const QString &reply);

    QCoro::Task<bool> _readControl();
    // When the control connection is closed for want of commands (or of a login).
    SteadyClock::time_point _idleDeadline() const;
    // The time left until `deadline`, for a wait.
    static std::chrono::milliseconds _until(SteadyClock::time_point deadline);
    static bool _isOpen(const QAbstractSocket &socket);
    QCoro::Task<> _waitForReplies();
    QCoro::Task<> _finish();
    void _markClosed();

    std::unique_ptr<QTcpSocket> _control;
    SocketWaiter _controlWaiter;
    QString _username;
    QString _password;
    FtpRoot _root;
    Timeouts _timeouts;
    std::shared_ptr<FtpLoginThrottle> _logins;
    qint64 _descriptorReserve = 0;
    QString _peerAddress;
    SteadyClock::time_point _startedAt = SteadyClock::now();
    SteadyClock::time_point _lastCommandAt = SteadyClock::now();
    // The last time the data connection under way moved a byte.
    SteadyClock::time_point _dataMovedAt = SteadyClock::now();
    bool _loggedIn = false;
    QString _givenUser;
    QString _cwd;
    int _failedLogins = 0;
    std::unique_ptr<QTcpServer> _passiveServer;
    int _passiveFirst = 0;
    int _passiveCount = 0;
    std::optional<QHostAddress> _activeAddress;
    std::optional<qint64> _activePort;
    // The data connection of the transfer under way, owned by it.
    QTcpSocket *_dataSocket = nullptr;
    QByteArray _input;
    bool _closed = false;
};

} // namespace kestrelink
