#pragma once

#include "core/platform/descriptor_budget.h"
#include "core/utils/clock.h"
#include "ftp_login_throttle.h"
#include "ftp_session.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestrelink {

// A minimal FTP server that exposes one folder to one user name and password. Every client is served
// by its own FtpSession coroutine on the event loop; the server accepts, keeps the list, and turns a
// connection away with 421 when its address already holds its share of sessions, or when the process
// is short of descriptors (those are kept for the HTTP API). When all places are taken, a newcomer
// takes the place of the oldest session that has not logged in from an address holding more sessions
// than its own, so that one host with many addresses cannot keep everyone else out; only when every
// such session has logged in is the newcomer turned away.
class SimpleFtpServer : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultPort = 2121;
    // Passive data connections are taken on the ports right after the server's own.
    static constexpr int kPassivePorts = 10;

    // The passive data ports of a server on `port`: the kPassivePorts ports after it, or before it
    // when it is too close to the top; first and last.
    static std::pair<int, int> passivePortRange(int port);

    struct Limits {
        int sessionsPerAddress = 8;
        int sessions = 64;
        // A connection is refused while fewer descriptors than this are left; 0 for no check.
        qint64 descriptorReserve = DescriptorBudget::kDefaultReserve;
        // Wrong passwords answered per second, all clients together.
        int failedLoginsPerSecond = 2;
        // The longest an address waits for the answer to a wrong password.
        std::chrono::milliseconds longestLoginDelay{std::chrono::seconds(30)};
    };

    explicit SimpleFtpServer(FtpSession::Timeouts timeouts = {}, QObject *parent = nullptr);
    // Tests shrink them; takes effect for connections accepted afterwards.
    SimpleFtpServer(FtpSession::Timeouts timeouts, Limits limits,
                    std::shared_ptr<Clock> clock = Clock::system(), QObject *parent = nullptr);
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
    // The 421 reply that turns this connection away, or none when it may have a session; makes room
    // for it by closing another session when all places are taken and one may give way.
    std::optional<QString> _admit(const QString &address);
    // The session that gives way to a newcomer from `address` when all places are taken, if any.
    FtpSession *_giveWayTo(const QString &address) const;
    QCoro::Task<> _serve(std::unique_ptr<QTcpSocket> socket);
    // After sessions end, gives the memory they freed back to the system.
    void _releaseMemorySoon();

    FtpSession::Timeouts _timeouts;
    Limits _limits;
    std::shared_ptr<FtpLoginThrottle> _logins;
    QTimer _memoryRelease;
    std::unique_ptr<QTcpServer> _server;
    std::optional<int> _port;
    QString _username;
    QString _password;
    QString _root;
    // Open sessions in the order they were accepted; each is owned by the coroutine that runs it.
    std::vector<FtpSession *> _sessions;
};

} // namespace kestrelink
