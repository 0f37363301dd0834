// An FTP session's control connection: reading commands, logging in, answering, and closing.
#include "ftp_session.h"

#include "core/networking/socket_error.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"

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

// A name with a line break or a NUL could never be listed or named faithfully.
bool hasForbiddenCharacter(const QString &argument)
{
    return argument.contains(u'\r') || argument.contains(u'\n') || argument.contains(QChar(u'\0'));
}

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
    // Cannot overflow for the 3 and 5 digits asked for in this file. Leading zeros are accepted,
    // so "007" gives 7.
    return text.toInt();
}

} // namespace

// An IPv4 client that arrives as an IPv4-mapped IPv6 address gets its plain IPv4 form, so the
// throttle counts it under one key either way.
QString FtpSession::clientAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

FtpSession::FtpSession(std::unique_ptr<QTcpSocket> control, QString username, QString password, QString root,
                       Timeouts timeouts, std::shared_ptr<FtpLoginThrottle> logins, qint64 descriptorReserve)
    : _control(std::move(control)), _controlWaiter(_control.get()), _username(std::move(username)),
      _password(std::move(password)), _root(root), _timeouts(timeouts), _logins(std::move(logins)),
      _descriptorReserve(descriptorReserve), _peerAddress(clientAddress(_control->peerAddress()))
{
    // Without a shared throttle the session gets its own. Equal first and longest delays make the
    // wait constant however often the login fails, and 0 turns off the spacing between answers.
    if (!_logins) {
        FtpLoginThrottle::Policy own;
        own.firstDelay = _timeouts.failedLogin;
        own.longestDelay = _timeouts.failedLogin;
        own.failuresPerSecond = 0;
        _logins = std::make_shared<FtpLoginThrottle>(own);
    }
    // Once this buffer is full Qt stops reading from the system, so a client that floods commands
    // is held back by TCP instead of filling memory.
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
    // Each pass either takes one complete line out of _input or reads more bytes. Commands sent in
    // one burst are therefore handled one after another, in order.
    while (!_closed) {
        const qsizetype end = _input.indexOf('\n');
        // Covers a complete line that is too long and an unfinished one already past the limit. As
        // more is read only when neither holds, _input stays within the limit plus one read.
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
        // Also takes off the carriage return that FTP clients send before the line feed.
        while (length > 0 && line.at(length - 1).isSpace()) {
            --length;
        }
        line.truncate(length);
        // Must be set before _waitForReplies(), which measures its own idle limit from this
        // moment.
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
    // Before login, commands push the idle limit forward but not the login limit. With 30 s for
    // login and 300 s idle, a client that keeps sending NOOP is still cut off 30 s after the
    // start.
    return _loggedIn ? idle : std::min(idle, _startedAt + _timeouts.login);
}

QCoro::Task<bool> FtpSession::_readControl()
{
    // The wait can end for reasons other than new data, so the state, the deadline and the byte
    // count are all looked at again after each one.
    while (_control->bytesAvailable() == 0) {
        if (_closed || !_isOpen(*_control)) {
            co_return false;
        }
        if (SteadyClock::now() >= _idleDeadline()) {
            qCDebug(lcFtp).noquote() << u"ftp session timed out from "_s + _peerAddress;
            _write(_loggedIn ? u"421 Timeout."_s : u"421 Login timeout."_s);
            _markClosed();
            co_return false;
        }
        co_await _controlWaiter.wait(_until(_idleDeadline()));
    }
    _input.append(_control->read(kMaxCommandLineBytes * 4));
    co_return true;
}

QCoro::Task<> FtpSession::_waitForReplies()
{
    // No further command is handled while too many reply bytes are unsent. Otherwise a client that
    // sends commands without reading the answers would make the socket's write buffer grow without
    // bound.
    while (_control->bytesToWrite() > kMaxUnsentReplyBytes && _isOpen(*_control) && !_closed) {
        // A client that sends commands but never reads the replies is idle too.
        if (SteadyClock::now() >= _lastCommandAt + _timeouts.idle) {
            _markClosed();
            co_return;
        }
        co_await _controlWaiter.wait(_until(_lastCommandAt + _timeouts.idle));
    }
}

QCoro::Task<> FtpSession::_finish()
{
    // One deadline covers both the sending of the last replies and the wait for the client to
    // close, so the two together take about kLinger at most.
    const auto deadline = SteadyClock::now() + kLinger;
    // ClosingState counts here because Qt still sends pending bytes in that state after
    // disconnectFromHost(), which close() calls.
    const auto sending = [this] {
        return _control->state() == QAbstractSocket::ConnectedState ||
               _control->state() == QAbstractSocket::ClosingState;
    };
    while (_control->bytesToWrite() > 0 && sending() && SteadyClock::now() < deadline) {
        co_await _controlWaiter.wait(_until(deadline));
    }
    // Half-close, then drop what the client still sends until it closes too, so that closing on
    // unread bytes does not reset the connection before the client has read the last reply.
    if (_isOpen(*_control) && _control->socketDescriptor() >= 0) {
        ::shutdown(static_cast<int>(_control->socketDescriptor()), SHUT_WR);
    }
    while (_isOpen(*_control) && SteadyClock::now() < deadline) {
        _control->readAll();
        co_await _controlWaiter.wait(_until(deadline));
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
    if (_isOpen(*_control)) {
        // Unlike abort(), this lets replies that are already queued go out first; _finish() waits
        // for them.
        _control->disconnectFromHost();
    }
}

void FtpSession::closeNow(const QString &reply)
{
    if (_closed) {
        return;
    }
    // Has to come before _markClosed(), as _write() drops whatever is written after it.
    _write(reply);
    _markClosed();
    // A short reply goes out at once into the send buffer, then the descriptor goes. The session's
    // coroutine wakes on the change and ends.
    _control->flush();
    _control->abort();
}

void FtpSession::_markClosed()
{
    // Set before the sockets are touched: abort() can emit signals at once, and code that runs
    // from them must already see the session as closed. Calling this again does no harm.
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
    // Checked ahead of the login, so a bad name gets this answer even from a client that is not
    // logged in. LIST and NLST are absent because their argument is not used.
    if (pathCommands.contains(command) && hasForbiddenCharacter(argument)) {
        _write(command == u"STOR"_s ? u"553 File name not allowed."_s : u"501 Invalid character in path."_s);
        co_return;
    }
    if (command == u"USER"_s) {
        // A new USER ends the present login at once, and the reply is the same whether or not the
        // name is right.
        _givenUser = argument;
        _loggedIn = false;
        _write(u"331 Password required."_s);
    } else if (command == u"PASS"_s) {
        co_await _login(argument);
    } else if (command == u"SYST"_s) {
        _write(u"215 UNIX Type: L8"_s);
    } else if (command == u"FEAT"_s) {
        // In a multi-line FTP reply the code with a hyphen opens the block and the same code with
        // a space ends it, so the order of these lines matters.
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
            // CDUP in the root lands here too: with a root of /srv/share the path becomes /srv,
            // contains() rejects it, and the current folder stays as it was.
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
            // Lists the current folder whatever the argument, so an option such as "-la" is
            // ignored.
            co_await _withDataSocket(command == u"LIST"_s ? DataAction::list : DataAction::nameList, _cwd);
        }
    } else if (command == u"SIZE"_s || command == u"RETR"_s) {
        if (_requireAuth()) {
            const QString path = _root.resolve(_cwd, argument);
            const QFileInfo info(path);
            // A path outside the root and a missing file get the same reply, so a client cannot
            // tell which it hit.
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
            // Needed because resolve() turns an empty argument into the current folder itself.
            if (argument.isEmpty()) {
                _write(u"501 Missing filename."_s);
            } else if (!_root.contains(path) || QFileInfo(path).isSymLink()) {
                // A link is never written through, nor replaced, wherever it points.
                _write(u"553 Invalid path."_s);
            } else {
                const QString folder = QFileInfo(path).absolutePath();
                // Missing parent folders are created, and folders that already exist count as
                // success. A failure throws, which run() catches to end the session.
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

// The reference points into the coroutine frame of _handleLine(), which stays alive because it
// awaits this call. Starting this without awaiting it would leave the reference dangling.
QCoro::Task<> FtpSession::_login(const QString &password)
{
    _loggedIn = false;
    // This address's earlier wrong password is answered first, whichever of its sessions sent it.
    for (auto wait = _logins->untilTurn(_peerAddress); wait.count() > 0;
         wait = _logins->untilTurn(_peerAddress)) {
        co_await _controlWaiter.wait(wait);
        if (_closed || !_isOpen(*_control)) {
            co_return;
        }
    }
    // Nothing is awaited between the last untilTurn() and the report to the throttle. Sessions on
    // the same thread therefore cannot slip in a second guess from this address; adding a wait
    // here would allow it.
    if (_givenUser == _username && password == _password) {
        _logins->succeeded(_peerAddress);
        _loggedIn = true;
        _write(u"230 Login successful."_s);
        co_return;
    }
    ++_failedLogins;
    const auto answerAt = SteadyClock::now() + _logins->failed(_peerAddress);
    // The reply is held back until the moment the throttle chose. If the session closes during the
    // wait, _write() drops the reply.
    while (SteadyClock::now() < answerAt && !_closed && _isOpen(*_control)) {
        co_await _controlWaiter.wait(_until(answerAt));
    }
    _write(u"530 Login incorrect."_s);
    if (_failedLogins >= kMaxFailedLogins) {
        qCDebug(lcFtp) << "ftp session closed after" << _failedLogins << "wrong passwords";
        _markClosed();
    }
}

void FtpSession::_passive()
{
    // The old listener goes first, which frees its descriptor and its port before the check and
    // the new attempt below.
    _passiveServer.reset();
    if (_descriptorsLow()) {
        qCDebug(lcFtp) << "ftp: too few descriptors left for a data connection";
        _write(u"421 Too many open connections, try again later."_s);
        _markClosed();
        return;
    }
    auto listener = std::make_unique<QTcpServer>();
    bool listening = false;
    // A first port of 50000 and a count of 10 try 50000 to 50009 and keep the first that is free.
    // A first port of 0 skips the loop and leaves the choice to the system.
    for (int port = _passiveFirst;
         !listening && port > 0 && port < _passiveFirst + _passiveCount && port <= 65535; ++port) {
        listening = listener->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port));
    }
    // Every port of the range taken (by other sessions or other programs): one of the system's.
    if (!listening && !listener->listen(QHostAddress::AnyIPv4, 0)) {
        throw SocketError(listener->errorString());
    }
    // The address the client reached on the control connection is one it can evidently reach, so
    // it is the one announced for data.
    const quint32 address = _control->localAddress().toIPv4Address();
    const quint16 port = listener->serverPort();
    _passiveServer = std::move(listener);
    // The port goes out as two numbers, high byte first: 50000 becomes 195,80, since 195 * 256 +
    // 80 = 50000.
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
    // Stops at the first bad part. Each valid byte moves the earlier ones up by eight bits, so the
    // first part ends as the highest byte.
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
    // A listener left from an earlier PASV is given up only once the PORT is accepted; a rejected
    // PORT leaves it in place.
    _passiveServer.reset();
    _write(u"200 PORT command successful."_s);
}

std::chrono::milliseconds FtpSession::_until(SteadyClock::time_point deadline)
{
    // Rounded up, because 0.4 ms cut down to 0 would make the waiting loops spin until the
    // deadline. Once the deadline has passed the result is zero or negative.
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
}

bool FtpSession::_isOpen(const QAbstractSocket &socket)
{
    // A socket in ClosingState does not count as open, even though it may still be sending.
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace kestrelink
