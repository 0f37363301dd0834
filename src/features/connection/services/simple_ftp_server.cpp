/*
 * Listens for FTP clients over IPv4, decides which may connect and runs a detached coroutine for
 * each one admitted. A pending connection passes from _acceptPending to _admit, which may end a
 * session that has not logged in to free a place, and then to _serve, whose frame owns the new
 * session. _sessions holds plain pointers into those frames in order of acceptance, and the limits
 * are counted from it. Stopping only tells sessions to close; they leave the list later, as their
 * coroutines end.
 */
#include "simple_ftp_server.h"

#include "core/networking/accept_after_errors.h"
#include "core/networking/socket_error.h"
#include "core/utils/detached_task.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QHash>
#include <QPointer>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// How long after the last session ended its freed memory is handed back.
constexpr std::chrono::seconds kMemoryReleaseDelay{2};

} // namespace

SimpleFtpServer::SimpleFtpServer(FtpSession::Timeouts timeouts, QObject *parent)
    : SimpleFtpServer(timeouts, Limits{}, Clock::system(), parent)
{
}

SimpleFtpServer::SimpleFtpServer(FtpSession::Timeouts timeouts, Limits limits, std::shared_ptr<Clock> clock,
                                 QObject *parent)
    : QObject(parent), _timeouts(timeouts), _limits(limits), _username(u"kestrelink"_s),
      _root(QDir::tempPath())
{
    FtpLoginThrottle::Policy policy;
    policy.firstDelay = _timeouts.failedLogin;
    // The cap is never below the first delay: a failedLogin of 5 s with a longestLoginDelay of 3 s
    // gives 5 s.
    policy.longestDelay = std::max(_limits.longestLoginDelay, _timeouts.failedLogin);
    policy.failuresPerSecond = _limits.failedLoginsPerSecond;
    // Made once per server and shared by its sessions, so neither reconnecting nor a stop and
    // start gives a client a fresh throttle.
    _logins = std::make_shared<FtpLoginThrottle>(policy, std::move(clock));
    _memoryRelease.setSingleShot(true);
    connect(&_memoryRelease, &QTimer::timeout, this, [] {
#if defined(__GLIBC__)
        // glibc may keep freed heap memory in the process; this returns what it can to the system.
        malloc_trim(0);
#endif
    });
}

SimpleFtpServer::~SimpleFtpServer()
{
    // Each session's coroutine wakes on the close, ends and frees its connection.
    for (FtpSession *session : _sessions) {
        session->close();
    }
}

std::pair<int, int> SimpleFtpServer::passivePortRange(int port)
{
    // Both branches give kPassivePorts ports and leave out the control port itself: port 65535
    // gets the block ending at 65534, while a low port gets the block starting just above it.
    if (port + kPassivePorts > 65535) {
        return {port - kPassivePorts, port - 1};
    }
    return {port + 1, port + kPassivePorts};
}

QCoro::Task<> SimpleFtpServer::start(QString username, QString password, int port, QString root)
{
    QPointer<SimpleFtpServer> self(this);
    // The old listener goes first, so the same port can be bound again, and a failure further down
    // leaves nothing listening.
    co_await stop();
    if (!self) {
        co_return;
    }
    _username = std::move(username);
    _password = std::move(password);
    _root = std::move(root);
    // An empty password leaves the server stopped, without an error.
    if (_password.isEmpty()) {
        co_return;
    }
    if (!QDir().mkpath(_root)) {
        throw IoError(u"could not create the folder %1"_s.arg(_root));
    }
    if (port < 0 || port > 65535) {
        throw SocketError(u"invalid port %1"_s.arg(port));
    }
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port))) {
        throw SocketError(server->errorString());
    }
    connect(server.get(), &QTcpServer::newConnection, this, &SimpleFtpServer::_acceptPending);
    acceptAgainAfterErrors(*server, lcFtp());
    // Read back from the listener, because port 0 lets the system choose.
    _port = server->serverPort();
    _server = std::move(server);
    qCDebug(lcFtp).noquote() << u"ftp server started on 0.0.0.0:%1 root=%2"_s.arg(*_port).arg(_root);
}

QCoro::Task<> SimpleFtpServer::stop()
{
    // A copy: a session leaves the list only when its coroutine ends, which is never inside close().
    const std::vector<FtpSession *> open = _sessions;
    for (FtpSession *session : open) {
        session->close();
    }
    _server.reset();
    _port.reset();
    co_return;
}

void SimpleFtpServer::_acceptPending()
{
    // One signal may stand for several waiting connections, so the queue is emptied here.
    while (_server) {
        QTcpSocket *accepted = _server->nextPendingConnection();
        if (!accepted) {
            break;
        }
        // The listener is the parent of the sockets it hands out; left so, resetting _server would
        // delete a socket that a session owns.
        accepted->setParent(nullptr);
        std::unique_ptr<QTcpSocket> socket(accepted);
        const QString address = FtpSession::clientAddress(socket->peerAddress());
        if (const auto refusal = _admit(address)) {
            qCDebug(lcFtp).noquote() << u"ftp connection from %1 refused: %2"_s.arg(address, *refusal);
            // Written at once into an empty send buffer; then the descriptor goes.
            socket->write((*refusal + u"\r\n"_s).toUtf8());
            // Needed before abort(), which discards whatever Qt still has buffered.
            socket->flush();
            socket->disconnectFromHost();
            socket->abort();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        runDetached(_serve(std::move(socket)), lcFtp(), "ftp session");
    }
}

std::optional<QString> SimpleFtpServer::_admit(const QString &address)
{
    // Sessions on their way out still hold a descriptor, and count against their address.
    const auto fromAddress =
        std::count_if(_sessions.begin(), _sessions.end(),
                      [&](const FtpSession *session) { return session->peerAddress() == address; });
    // Checked first, so that an address over its own limit is refused before it can cost another
    // client its place.
    if (fromAddress >= _limits.sessionsPerAddress) {
        return u"421 Too many connections from your address."_s;
    }
    if (_limits.descriptorReserve > 0 && DescriptorBudget::withinReserve(_limits.descriptorReserve)) {
        return u"421 Too many open connections, try again later."_s;
    }
    // Unlike the count per address, this one skips closing sessions, so the place freed by
    // closeNow() counts as free at once.
    const auto open = std::count_if(_sessions.begin(), _sessions.end(),
                                    [](const FtpSession *session) { return !session->isClosing(); });
    if (open >= _limits.sessions) {
        FtpSession *leaving = _giveWayTo(address);
        if (!leaving) {
            return u"421 Too many users, try again later."_s;
        }
        qCDebug(lcFtp).noquote() << u"ftp session from %1 closed to make room for %2"_s.arg(
            leaving->peerAddress(), address);
        leaving->closeNow(u"421 Too many users, try again later."_s);
    }
    return std::nullopt;
}

FtpSession *SimpleFtpServer::_giveWayTo(const QString &address) const
{
    QHash<QString, int> held;
    for (const FtpSession *session : _sessions) {
        if (!session->isClosing()) {
            ++held[session->peerAddress()];
        }
    }
    const int newcomerHolds = held.value(address);
    // The list is in the order of acceptance: the first of the largest holding is the oldest.
    FtpSession *chosen = nullptr;
    // Starting from the newcomer's own count means only an address holding more than it can lose a
    // session. If the newcomer holds 1 and the others 3 and 1, the oldest session not logged in of
    // the 3 goes; if nobody holds more than 1, the result is null and the newcomer is refused.
    int chosenHolds = newcomerHolds;
    for (FtpSession *session : _sessions) {
        if (session->isClosing() || session->isLoggedIn()) {
            continue;
        }
        const int holds = held.value(session->peerAddress());
        if (holds > chosenHolds) {
            chosen = session;
            chosenHolds = holds;
        }
    }
    return chosen;
}

void SimpleFtpServer::_releaseMemorySoon()
{
    // A running timer is not restarted: sessions ending at 0 s and 1 s share one release at about
    // 2 s, and a steady flow of endings cannot put it off.
    if (!_memoryRelease.isActive()) {
        _memoryRelease.start(kMemoryReleaseDelay);
    }
}

QCoro::Task<> SimpleFtpServer::_serve(std::unique_ptr<QTcpSocket> socket)
{
    // The coroutine can outlive the server, so members are touched after the wait only if this is
    // still set.
    QPointer<SimpleFtpServer> self(this);
    {
        FtpSession session(std::move(socket), _username, _password, _root, _timeouts, _logins,
                           _limits.descriptorReserve);
        if (_port) {
            const auto [first, last] = passivePortRange(*_port);
            session.setPassivePorts(first, last - first + 1);
        }
        _sessions.push_back(&session);
        co_await session.run();
        if (self) {
            std::erase(self->_sessions, &session);
        }
    }
    if (self) {
        self->_releaseMemorySoon();
    }
}

} // namespace kestrelink
