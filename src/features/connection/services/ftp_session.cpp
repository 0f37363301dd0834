#include "ftp_session.h"

#include "core/networking/socket_error.h"
#include "core/platform/descriptor_budget.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"
#include "features/connection/services/ftp_listing.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

using SteadyClock = std::chrono::steady_clock;

// A wait that nothing but an event ends: the loops around it look again after each wake.
constexpr std::chrono::hours kUntilWoken{1};

// Listings are built here rather than on the event loop; a pool of their own, so that listings never
// wait behind (or hold up) other work on Qt's global pool.
QThreadPool &listingPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool; // lives as long as the process
        created->setMaxThreadCount(2);
        created->setExpiryTimeout(10000);
        return created;
    }();
    return *pool;
}

QByteArray nextListingBatch(const std::shared_ptr<FtpListing> &listing)
{
    return listing->next();
}

// A name with a line break or a NUL could never be listed or named faithfully.
bool hasForbiddenCharacter(const QString &argument)
{
    return argument.contains(u'\r') || argument.contains(u'\n') || argument.contains(QChar(u'\0'));
}

// The client's address as one text, an IPv4 address mapped into IPv6 written as IPv4.
QString clientAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// Thrown when a STOR cannot write its file: answered 452 or 451 rather than 426.
class StoreError : public IoError {
public:
    StoreError(const QString &message, bool full) : IoError(message), diskFull(full) {}
    bool diskFull;
};

// A decimal number of at most `digits` digits, nothing else.
std::optional<int> parseNumber(const QString &text, int digits)
{
    if (text.isEmpty() || text.size() > digits) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    return text.toInt();
}

std::chrono::milliseconds until(SteadyClock::time_point deadline)
{
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
}

bool isOpen(const QAbstractSocket &socket)
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

FtpSession::FtpSession(std::unique_ptr<QTcpSocket> control, QString username, QString password, QString root,
                       Timeouts timeouts, std::shared_ptr<FtpLoginThrottle> logins, qint64 descriptorReserve)
    : _control(std::move(control)), _controlWaiter(_control.get()), _username(std::move(username)),
      _password(std::move(password)), _root(root), _timeouts(timeouts), _logins(std::move(logins)),
      _descriptorReserve(descriptorReserve), _peerAddress(clientAddress(_control->peerAddress()))
{
    if (!_logins) {
        FtpLoginThrottle::Policy own;
        own.firstDelay = _timeouts.failedLogin;
        own.longestDelay = _timeouts.failedLogin;
        own.failuresPerSecond = 0;
        _logins = std::make_shared<FtpLoginThrottle>(own);
    }
    _control->setReadBufferSize(kMaxCommandLineBytes * 4);
}

FtpSession::~FtpSession()
{
    _markClosed();
}

// ---- reading commands -------------------------------------------------------------------------

QCoro::Task<> FtpSession::run()
{
    _cwd = _root.path();
    _write(u"220 Kestrelink FTP ready."_s);
    while (!_closed) {
        const qsizetype end = _input.indexOf('\n');
        if (end > kMaxCommandLineBytes || (end < 0 && _input.size() > kMaxCommandLineBytes)) {
            _write(u"500 Command line too long."_s);
            _markClosed();
            break;
        }
        if (end < 0) {
            const bool more = co_await _readControl();
            if (!more) {
                break;
            }
            continue;
        }
        QString line = QString::fromUtf8(_input.constData(), end);
        _input.remove(0, end + 1);
        qsizetype length = line.size();
        while (length > 0 && line.at(length - 1).isSpace()) {
            --length;
        }
        line.truncate(length);
        _lastCommandAt = SteadyClock::now();
        co_await _waitForReplies();
        try {
            co_await _handleLine(std::move(line));
            // A long transfer is activity too: the idle time counts from its end.
            _lastCommandAt = SteadyClock::now();
        } catch (const std::exception &error) {
            qCDebug(lcFtp).noquote() << u"ftp session ended by an error: "_s +
                                            QString::fromUtf8(error.what());
            break;
        }
    }
    _markClosed();
    co_await _finish();
}

FtpSession::SteadyClock::time_point FtpSession::_idleDeadline() const
{
    const auto idle = _lastCommandAt + _timeouts.idle;
    return _loggedIn ? idle : std::min(idle, _startedAt + _timeouts.login);
}

QCoro::Task<bool> FtpSession::_readControl()
{
    while (_control->bytesAvailable() == 0) {
        if (_closed || !isOpen(*_control)) {
            co_return false;
        }
        if (SteadyClock::now() >= _idleDeadline()) {
            qCDebug(lcFtp).noquote() << u"ftp session timed out from "_s + _peerAddress;
            _write(_loggedIn ? u"421 Timeout."_s : u"421 Login timeout."_s);
            _markClosed();
            co_return false;
        }
        co_await _controlWaiter.wait(until(_idleDeadline()));
    }
    _input.append(_control->read(kMaxCommandLineBytes * 4));
    co_return true;
}

QCoro::Task<> FtpSession::_waitForReplies()
{
    while (_control->bytesToWrite() > kMaxUnsentReplyBytes && isOpen(*_control) && !_closed) {
        // A client that sends commands but never reads the replies is idle too.
        if (SteadyClock::now() >= _lastCommandAt + _timeouts.idle) {
            _markClosed();
            co_return;
        }
        co_await _controlWaiter.wait(until(_lastCommandAt + _timeouts.idle));
    }
}

QCoro::Task<> FtpSession::_finish()
{
    const auto deadline = SteadyClock::now() + kLinger;
    const auto sending = [this] {
        return _control->state() == QAbstractSocket::ConnectedState ||
               _control->state() == QAbstractSocket::ClosingState;
    };
    while (_control->bytesToWrite() > 0 && sending() && SteadyClock::now() < deadline) {
        co_await _controlWaiter.wait(until(deadline));
    }
    // Half-close, then drop what the client still sends until it closes too, so that closing on
    // unread bytes does not reset the connection before the client has read the last reply.
    if (isOpen(*_control) && _control->socketDescriptor() >= 0) {
        ::shutdown(static_cast<int>(_control->socketDescriptor()), SHUT_WR);
    }
    while (isOpen(*_control) && SteadyClock::now() < deadline) {
        _control->readAll();
        co_await _controlWaiter.wait(until(deadline));
    }
    _control->abort();
}

void FtpSession::close()
{
    if (_closed) {
        return;
    }
    _markClosed();
    // Wakes the session's own coroutine, which finishes the connection.
    if (isOpen(*_control)) {
        _control->disconnectFromHost();
    }
}

void FtpSession::closeNow(const QString &reply)
{
    if (_closed) {
        return;
    }
    _write(reply);
    _markClosed();
    // A short reply goes out at once into the send buffer, then the descriptor goes. The session's
    // coroutine wakes on the change and ends.
    _control->flush();
    _control->abort();
}

void FtpSession::_markClosed()
{
    _closed = true;
    _passiveServer.reset();
    if (_dataSocket) {
        _dataSocket->abort();
    }
}

void FtpSession::_write(const QString &reply)
{
    if (_closed) {
        return;
    }
    qCDebug(lcFtp).noquote() << u"ftp >> "_s + reply;
    _control->write((reply + u"\r\n"_s).toUtf8());
}

bool FtpSession::_requireAuth()
{
    if (!_loggedIn) {
        _write(u"530 Please log in."_s);
    }
    return _loggedIn;
}

// ---- commands ---------------------------------------------------------------------------------

QCoro::Task<> FtpSession::_handleLine(QString line)
{
    if (line.isEmpty()) {
        co_return;
    }
    const qsizetype blank = line.indexOf(u' ');
    const QString command = (blank < 0 ? line : line.left(blank)).toUpper();
    const QString argument = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
    // Whatever a client puts around it, a line that carries a password never reaches the log.
    const bool carriesPassword = line.trimmed().left(4).compare(u"PASS"_s, Qt::CaseInsensitive) == 0;
    qCDebug(lcFtp).noquote() << u"ftp << "_s + (carriesPassword ? u"PASS ****"_s : line);

    static const QStringList pathCommands{u"CWD"_s, u"XCWD"_s, u"SIZE"_s, u"RETR"_s, u"STOR"_s};
    if (pathCommands.contains(command) && hasForbiddenCharacter(argument)) {
        _write(command == u"STOR"_s ? u"553 File name not allowed."_s : u"501 Invalid character in path."_s);
        co_return;
    }
    if (command == u"USER"_s) {
        _givenUser = argument;
        _loggedIn = false;
        _write(u"331 Password required."_s);
    } else if (command == u"PASS"_s) {
        co_await _login(argument);
    } else if (command == u"SYST"_s) {
        _write(u"215 UNIX Type: L8"_s);
    } else if (command == u"FEAT"_s) {
        for (const auto &reply : {u"211-Features:"_s, u" PASV"_s, u" SIZE"_s, u" UTF8"_s, u"211 End"_s}) {
            _write(reply);
        }
    } else if (command == u"TYPE"_s) {
        _write(u"200 Type set."_s);
    } else if (command == u"PWD"_s || command == u"XPWD"_s) {
        _write(u"257 \"%1\" is current directory."_s.arg(_root.ftpPath(_cwd)));
    } else if (command == u"CWD"_s || command == u"XCWD"_s || command == u"CDUP"_s) {
        if (_requireAuth()) {
            const QString path =
                command == u"CDUP"_s ? QDir::cleanPath(_cwd + u"/.."_s) : _root.resolve(_cwd, argument);
            if (_root.contains(path) && QFileInfo(path).isDir()) {
                _cwd = path;
                _write(u"250 Directory changed."_s);
            } else {
                _write(u"550 Failed to change directory."_s);
            }
        }
    } else if (command == u"PASV"_s) {
        if (_requireAuth()) {
            _passive();
        }
    } else if (command == u"PORT"_s) {
        if (_requireAuth()) {
            _active(argument);
        }
    } else if (command == u"LIST"_s || command == u"NLST"_s) {
        if (_requireAuth()) {
            co_await _withDataSocket(command == u"LIST"_s ? DataAction::list : DataAction::nameList, _cwd);
        }
    } else if (command == u"SIZE"_s || command == u"RETR"_s) {
        if (_requireAuth()) {
            const QString path = _root.resolve(_cwd, argument);
            const QFileInfo info(path);
            if (!_root.contains(path) || !info.isFile()) {
                _write(u"550 File not found."_s);
            } else if (command == u"SIZE"_s) {
                _write(u"213 %1"_s.arg(info.size()));
            } else {
                co_await _withDataSocket(DataAction::retrieve, path);
            }
        }
    } else if (command == u"STOR"_s) {
        if (_requireAuth()) {
            const QString path = _root.resolve(_cwd, argument);
            if (argument.isEmpty()) {
                _write(u"501 Missing filename."_s);
            } else if (!_root.contains(path) || QFileInfo(path).isSymLink()) {
                // A link is never written through, nor replaced, wherever it points.
                _write(u"553 Invalid path."_s);
            } else {
                const QString folder = QFileInfo(path).absolutePath();
                if (!QDir().mkpath(folder)) {
                    throw IoError(u"could not create the folder %1"_s.arg(folder));
                }
                co_await _withDataSocket(DataAction::store, path);
            }
        }
    } else if (command == u"NOOP"_s) {
        _write(u"200 OK."_s);
    } else if (command == u"QUIT"_s) {
        _write(u"221 Goodbye."_s);
        _markClosed();
    } else {
        _write(u"502 Command not implemented."_s);
    }
}

QCoro::Task<> FtpSession::_login(const QString &password)
{
    _loggedIn = false;
    // This address's earlier wrong password is answered first, whichever of its sessions sent it.
    for (auto wait = _logins->untilTurn(_peerAddress); wait.count() > 0;
         wait = _logins->untilTurn(_peerAddress)) {
        co_await _controlWaiter.wait(wait);
        if (_closed || !isOpen(*_control)) {
            co_return;
        }
    }
    if (_givenUser == _username && password == _password) {
        _logins->succeeded(_peerAddress);
        _loggedIn = true;
        _write(u"230 Login successful."_s);
        co_return;
    }
    ++_failedLogins;
    const auto answerAt = SteadyClock::now() + _logins->failed(_peerAddress);
    while (SteadyClock::now() < answerAt && !_closed && isOpen(*_control)) {
        co_await _controlWaiter.wait(until(answerAt));
    }
    _write(u"530 Login incorrect."_s);
    if (_failedLogins >= kMaxFailedLogins) {
        qCDebug(lcFtp) << "ftp session closed after" << _failedLogins << "wrong passwords";
        _markClosed();
    }
}

void FtpSession::_passive()
{
    _passiveServer.reset();
    if (_descriptorsLow()) {
        qCDebug(lcFtp) << "ftp: too few descriptors left for a data connection";
        _write(u"421 Too many open connections, try again later."_s);
        _markClosed();
        return;
    }
    auto listener = std::make_unique<QTcpServer>();
    if (!listener->listen(QHostAddress::AnyIPv4, 0)) {
        throw SocketError(listener->errorString());
    }
    const quint32 address = _control->localAddress().toIPv4Address();
    const quint16 port = listener->serverPort();
    _passiveServer = std::move(listener);
    _write(u"227 Entering Passive Mode (%1,%2,%3,%4,%5,%6)."_s.arg(address >> 24)
               .arg((address >> 16) & 0xff)
               .arg((address >> 8) & 0xff)
               .arg(address & 0xff)
               .arg(port / 256)
               .arg(port % 256));
}

void FtpSession::_active(const QString &argument)
{
    const QStringList parts = argument.split(u',');
    bool valid = parts.size() == 6;
    quint32 address = 0;
    for (qsizetype i = 0; valid && i < 4; ++i) {
        const auto byte = parseNumber(parts[i], 3);
        valid = byte && *byte <= 255;
        address = (address << 8) | static_cast<quint32>(byte.value_or(0));
    }
    const auto high = valid ? parseNumber(parts[4], 5) : std::nullopt;
    const auto low = valid ? parseNumber(parts[5], 5) : std::nullopt;
    // Data goes only to the client's own address, never to a third host.
    valid = valid && high && low &&
            QHostAddress(address).isEqual(_control->peerAddress(), QHostAddress::ConvertV4MappedToIPv4);
    if (!valid) {
        _write(u"501 Invalid PORT."_s);
        return;
    }
    _activeAddress = QHostAddress(address);
    _activePort = static_cast<qint64>(*high) * 256 + *low;
    _passiveServer.reset();
    _write(u"200 PORT command successful."_s);
}

// ---- data connections -------------------------------------------------------------------------

QCoro::Task<> FtpSession::_withDataSocket(DataAction action, QString path)
{
    _write(u"150 Opening data connection."_s);
    if (!_passiveServer && !_activeAddress) {
        _write(u"425 Use PASV or PORT first."_s);
    } else {
        std::unique_ptr<QTcpSocket> data;
        try {
            data = co_await _openDataSocket();
            _dataSocket = data.get();
            co_await _transfer(*data, action, path);
            _write(u"226 Transfer complete."_s);
        } catch (const StoreError &error) {
            qCDebug(lcFtp).noquote() << u"ftp upload failed: "_s + error.message();
            _write(error.diskFull ? u"452 Insufficient storage space."_s
                                  : u"451 Local error in processing."_s);
        } catch (const std::exception &error) {
            qCDebug(lcFtp).noquote() << u"ftp data transfer failed: "_s + QString::fromUtf8(error.what());
            _write(u"426 Connection closed; transfer aborted."_s);
        }
        if (data) {
            data->abort();
        }
        _dataSocket = nullptr;
    }
    _passiveServer.reset();
    _activeAddress.reset();
    _activePort.reset();
}

QCoro::Task<std::unique_ptr<QTcpSocket>> FtpSession::_openDataSocket()
{
    const auto deadline = SteadyClock::now() + _timeouts.data;
    if (_passiveServer) {
        SocketWaiter waiter(_passiveServer.get());
        while (_passiveServer) {
            while (QTcpSocket *accepted = _passiveServer->nextPendingConnection()) {
                accepted->setParent(nullptr);
                std::unique_ptr<QTcpSocket> socket(accepted);
                // Only the client itself may take its data connection.
                if (socket->peerAddress().isEqual(_control->peerAddress(),
                                                  QHostAddress::ConvertV4MappedToIPv4)) {
                    if (_descriptorsLow()) {
                        socket->abort();
                        throw SocketError(u"too few descriptors left for a data connection"_s);
                    }
                    co_return socket;
                }
                qCDebug(lcFtp).noquote() << u"ftp data connection from another address refused: "_s +
                                                socket->peerAddress().toString();
                socket->abort();
            }
            if (SteadyClock::now() >= deadline) {
                throw SocketError(u"timed out waiting for the data connection"_s);
            }
            co_await waiter.wait(until(deadline));
        }
        throw SocketError(u"session closed"_s);
    }
    const qint64 port = _activePort.value_or(0);
    if (port < 1 || port > 65535) {
        throw SocketError(u"invalid data port %1"_s.arg(port));
    }
    if (_descriptorsLow()) {
        throw SocketError(u"too few descriptors left for a data connection"_s);
    }
    auto socket = std::make_unique<QTcpSocket>();
    SocketWaiter waiter(socket.get());
    _dataSocket = socket.get(); // so that closing the session ends the attempt
    socket->connectToHost(*_activeAddress, static_cast<quint16>(port));
    while (!isOpen(*socket)) {
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            throw SocketError(socket->errorString());
        }
        if (SteadyClock::now() >= deadline) {
            throw SocketError(u"timed out connecting the data connection"_s);
        }
        co_await waiter.wait(until(deadline));
    }
    co_return socket;
}

QCoro::Task<> FtpSession::_transfer(QTcpSocket &data, DataAction action, const QString &path)
{
    SocketWaiter waiter(&data);
    _dataMovedAt = SteadyClock::now();
    switch (action) {
    case DataAction::list:
    case DataAction::nameList:
        co_await _sendListing(data, waiter, action == DataAction::list);
        break;
    case DataAction::retrieve:
        co_await _sendFile(data, waiter, path);
        break;
    case DataAction::store:
        co_await _receiveFile(data, waiter, path);
        break;
    }
    while (data.bytesToWrite() > 0 && isOpen(data)) {
        co_await _waitOnData(data, waiter);
    }
    if (data.bytesToWrite() > 0) {
        throw SocketError(u"data connection lost: "_s + data.errorString());
    }
    data.disconnectFromHost();
}

QCoro::Task<> FtpSession::_sendFile(QTcpSocket &data, SocketWaiter &waiter, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw IoError(file.errorString());
    }
    while (true) {
        while (data.bytesToWrite() >= kMaxUnsentBytes && isOpen(data)) {
            co_await _waitOnData(data, waiter);
        }
        if (!isOpen(data)) {
            throw SocketError(u"data connection lost: "_s + data.errorString());
        }
        // A chunk of its own each time: the socket keeps it as it is rather than copying it.
        const QByteArray chunk = file.read(kDataChunk);
        if (file.error() != QFileDevice::NoError) {
            throw IoError(file.errorString());
        }
        if (chunk.isEmpty()) {
            break;
        }
        data.write(chunk);
    }
}

QCoro::Task<> FtpSession::_receiveFile(QTcpSocket &data, SocketWaiter &waiter, const QString &path)
{
    // Never through a link: one that appeared since the path was checked makes the open fail.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw IoError(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Whatever ends the upload short, no partial file stays behind to be taken for a whole one.
    struct RemoveUnlessKept {
        int fd;
        QString path;
        bool keep = false;
        ~RemoveUnlessKept()
        {
            ::close(fd);
            if (!keep) {
                QFile::remove(path);
            }
        }
    } partial{fd, path};
    // Written here rather than through QFile, which reports a short write on a full disk without
    // its reason.
    const auto writeAll = [fd](const QByteArray &bytes) {
        for (qsizetype written = 0; written < bytes.size();) {
            const ssize_t n =
                ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                const int error = n < 0 ? errno : ENOSPC;
                throw StoreError(QString::fromLocal8Bit(std::strerror(error)),
                                 error == ENOSPC || error == EDQUOT);
            }
            written += n;
        }
    };
    data.setReadBufferSize(kDataChunk);
    while (true) {
        if (data.bytesAvailable() > 0) {
            const QByteArray chunk = data.read(kDataChunk);
            _dataMovedAt = SteadyClock::now();
            writeAll(chunk);
            continue;
        }
        if (!isOpen(data)) {
            break;
        }
        co_await _waitOnData(data, waiter);
    }
    // A session closed meanwhile (the server stopped) cut the upload short: not a complete file.
    if (_closed) {
        throw SocketError(u"session closed during the upload"_s);
    }
    if (data.error() != QAbstractSocket::RemoteHostClosedError &&
        data.error() != QAbstractSocket::UnknownSocketError) {
        throw SocketError(u"data connection lost: "_s + data.errorString());
    }
    partial.keep = true;
}

QCoro::Task<> FtpSession::_sendListing(QTcpSocket &data, SocketWaiter &waiter, bool detailed)
{
    // Shared with the worker, which may still be reading when this session has already ended.
    const auto listing = std::make_shared<FtpListing>(_root, _cwd, detailed);
    while (true) {
        while (data.bytesToWrite() >= kMaxUnsentListingBytes && isOpen(data)) {
            co_await _waitOnData(data, waiter);
        }
        if (_closed || !isOpen(data)) {
            throw SocketError(u"data connection lost: "_s + data.errorString());
        }
        // Not inside the co_await expression: GCC 12 destroys a lambda temporary there twice.
        QFuture<QByteArray> pending = QtConcurrent::run(&listingPool(), nextListingBatch, listing);
        const QByteArray batch = co_await pending;
        if (batch.isEmpty()) {
            break;
        }
        if (_closed || !isOpen(data)) {
            throw SocketError(u"data connection lost: "_s + data.errorString());
        }
        data.write(batch);
    }
}

QCoro::Task<> FtpSession::_waitOnData(QTcpSocket &data, SocketWaiter &waiter)
{
    const auto deadline = _dataMovedAt + _timeouts.dataStall;
    if (SteadyClock::now() >= deadline) {
        throw SocketError(
            u"nothing moved on the data connection for %1 ms"_s.arg(_timeouts.dataStall.count()));
    }
    const qint64 unsent = data.bytesToWrite();
    co_await waiter.wait(until(deadline));
    if (data.bytesToWrite() < unsent || data.bytesAvailable() > 0) {
        _dataMovedAt = SteadyClock::now();
    }
}

bool FtpSession::_descriptorsLow() const
{
    return _descriptorReserve > 0 && DescriptorBudget::withinReserve(_descriptorReserve);
}

} // namespace kestrelink
