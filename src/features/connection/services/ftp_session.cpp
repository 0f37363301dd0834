#include "ftp_session.h"

#include "core/networking/socket_error.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// A wait that nothing but an event ends: the loops around it look again after each wake.
constexpr std::chrono::hours kUntilWoken{1};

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

std::chrono::milliseconds until(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

bool isOpen(const QAbstractSocket &socket)
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

FtpSession::FtpSession(std::unique_ptr<QTcpSocket> control, QString username, QString password, QString root,
                       Timeouts timeouts)
    : _control(std::move(control)), _controlWaiter(_control.get()), _username(std::move(username)),
      _password(std::move(password)), _root(root), _timeouts(timeouts)
{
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
        co_await _waitForReplies();
        try {
            co_await _handleLine(std::move(line));
        } catch (const std::exception &error) {
            qCDebug(lcFtp).noquote() << u"ftp session ended by an error: "_s +
                                            QString::fromUtf8(error.what());
            break;
        }
    }
    _markClosed();
    co_await _finish();
}

QCoro::Task<bool> FtpSession::_readControl()
{
    while (_control->bytesAvailable() == 0) {
        if (_closed || !isOpen(*_control)) {
            co_return false;
        }
        co_await _controlWaiter.wait(kUntilWoken);
    }
    _input.append(_control->read(kMaxCommandLineBytes * 4));
    co_return true;
}

QCoro::Task<> FtpSession::_waitForReplies()
{
    while (_control->bytesToWrite() > kMaxUnsentReplyBytes && isOpen(*_control) && !_closed) {
        co_await _controlWaiter.wait(kUntilWoken);
    }
}

QCoro::Task<> FtpSession::_finish()
{
    const auto deadline = Clock::now() + kLinger;
    const auto sending = [this] {
        return _control->state() == QAbstractSocket::ConnectedState ||
               _control->state() == QAbstractSocket::ClosingState;
    };
    while (_control->bytesToWrite() > 0 && sending() && Clock::now() < deadline) {
        co_await _controlWaiter.wait(until(deadline));
    }
    // Half-close, then drop what the client still sends until it closes too, so that closing on
    // unread bytes does not reset the connection before the client has read the last reply.
    if (isOpen(*_control) && _control->socketDescriptor() >= 0) {
        ::shutdown(static_cast<int>(_control->socketDescriptor()), SHUT_WR);
    }
    while (isOpen(*_control) && Clock::now() < deadline) {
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
    if (_givenUser == _username && password == _password) {
        _loggedIn = true;
        _write(u"230 Login successful."_s);
        co_return;
    }
    _loggedIn = false;
    ++_failedLogins;
    co_await QCoro::sleepFor(_timeouts.failedLogin);
    _write(u"530 Login incorrect."_s);
    if (_failedLogins >= kMaxFailedLogins) {
        qCDebug(lcFtp) << "ftp session closed after" << _failedLogins << "wrong passwords";
        _markClosed();
    }
}

void FtpSession::_passive()
{
    _passiveServer.reset();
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
        } catch (const std::exception &error) {
            qCDebug(lcFtp).noquote() << u"ftp data transfer failed: "_s + QString::fromUtf8(error.what());
            _write(u"426 Connection closed; transfer aborted."_s);
        }
        _dataSocket = nullptr;
    }
    _passiveServer.reset();
    _activeAddress.reset();
    _activePort.reset();
}

QCoro::Task<std::unique_ptr<QTcpSocket>> FtpSession::_openDataSocket()
{
    const auto deadline = Clock::now() + _timeouts.data;
    if (_passiveServer) {
        SocketWaiter waiter(_passiveServer.get());
        while (_passiveServer) {
            while (QTcpSocket *accepted = _passiveServer->nextPendingConnection()) {
                accepted->setParent(nullptr);
                std::unique_ptr<QTcpSocket> socket(accepted);
                // Only the client itself may take its data connection.
                if (socket->peerAddress().isEqual(_control->peerAddress(),
                                                  QHostAddress::ConvertV4MappedToIPv4)) {
                    co_return socket;
                }
                qCDebug(lcFtp).noquote() << u"ftp data connection from another address refused: "_s +
                                                socket->peerAddress().toString();
                socket->abort();
            }
            if (Clock::now() >= deadline) {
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
    auto socket = std::make_unique<QTcpSocket>();
    SocketWaiter waiter(socket.get());
    _dataSocket = socket.get(); // so that closing the session ends the attempt
    socket->connectToHost(*_activeAddress, static_cast<quint16>(port));
    while (!isOpen(*socket)) {
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            throw SocketError(socket->errorString());
        }
        if (Clock::now() >= deadline) {
            throw SocketError(u"timed out connecting the data connection"_s);
        }
        co_await waiter.wait(until(deadline));
    }
    co_return socket;
}

QCoro::Task<> FtpSession::_transfer(QTcpSocket &data, DataAction action, const QString &path)
{
    SocketWaiter waiter(&data);
    switch (action) {
    case DataAction::list:
    case DataAction::nameList:
        data.write(_listing(action == DataAction::list));
        break;
    case DataAction::retrieve:
        co_await _sendFile(data, waiter, path);
        break;
    case DataAction::store:
        co_await _receiveFile(data, waiter, path);
        break;
    }
    while (data.bytesToWrite() > 0 && isOpen(data)) {
        co_await waiter.wait(kUntilWoken);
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
            co_await waiter.wait(kUntilWoken);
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
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw IoError(file.errorString());
    }
    data.setReadBufferSize(kDataChunk);
    while (true) {
        if (data.bytesAvailable() > 0) {
            const QByteArray chunk = data.read(kDataChunk);
            if (file.write(chunk) != chunk.size()) {
                throw IoError(file.errorString());
            }
            continue;
        }
        if (!isOpen(data)) {
            break;
        }
        co_await waiter.wait(kUntilWoken);
    }
    // A session closed meanwhile (the server stopped) cut the upload short: not a complete file.
    if (_closed) {
        throw SocketError(u"session closed during the upload"_s);
    }
    if (data.error() != QAbstractSocket::RemoteHostClosedError &&
        data.error() != QAbstractSocket::UnknownSocketError) {
        throw SocketError(u"data connection lost: "_s + data.errorString());
    }
}

QByteArray FtpSession::_listing(bool detailed) const
{
    const QFileInfoList entries = QDir(_cwd).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QString text;
    for (const QFileInfo &entry : entries) {
        // A name with a line break would read as more than one entry; it cannot be listed faithfully.
        if (entry.fileName().contains(u'\n') || entry.fileName().contains(u'\r')) {
            continue;
        }
        if (detailed) {
            // A link that leads out of the root is named, never followed.
            const bool followed = !entry.isSymLink() || _root.contains(entry.absoluteFilePath());
            const bool folder = followed && entry.isDir();
            text += folder ? u"drwxr-xr-x"_s : u"-rw-r--r--"_s;
            text += u" 1 owner group "_s + QString::number(followed ? entry.size() : 0) + u" Jan 01 00:00 "_s;
        }
        text += entry.fileName() + u'\n';
    }
    return text.toUtf8();
}

} // namespace kestrelink
