// An FTP session's data connections: opening them (passive or active), and the transfers over
// them (RETR, STOR, LIST and NLST).
#include "ftp_session.h"

#include "core/networking/socket_error.h"
#include "core/networking/socket_file_pump.h"
#include "core/platform/descriptor_budget.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"
#include "features/connection/services/ftp_listing.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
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

// Thrown when a STOR cannot write its file: answered 452 or 451 rather than 426.
class StoreError : public IoError {
public:
    StoreError(const QString &message, bool full) : IoError(message), diskFull(full) {}
    bool diskFull;
};

} // namespace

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
            co_await waiter.wait(_until(deadline));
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
    while (!_isOpen(*socket)) {
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            throw SocketError(socket->errorString());
        }
        if (SteadyClock::now() >= deadline) {
            throw SocketError(u"timed out connecting the data connection"_s);
        }
        co_await waiter.wait(_until(deadline));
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
        co_await _sendFile(data, path);
        break;
    case DataAction::store:
        co_await _receiveFile(data, path);
        break;
    }
    while (data.bytesToWrite() > 0 && _isOpen(data)) {
        co_await _waitOnData(data, waiter);
    }
    if (data.bytesToWrite() > 0) {
        throw SocketError(u"data connection lost: "_s + data.errorString());
    }
    data.disconnectFromHost();
}

QCoro::Task<> FtpSession::_sendFile(QTcpSocket &data, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw IoError(file.errorString());
    }
    // To the end of the file as it is when read (a file that grows meanwhile is sent grown), from the
    // page cache to the connection on the pump's thread, in slices of bounded time. Nothing has been
    // written through Qt, whose write buffer stays empty throughout.
    SocketFilePump pump(static_cast<int>(file.handle()));
    for (qint64 sent = 0;;) {
        if (_closed || !_isOpen(data)) {
            throw SocketError(u"data connection lost: "_s + data.errorString());
        }
        const SocketFilePump::Slice slice =
            co_await pump.send(data.socketDescriptor(), sent, SocketFilePump::kToTheEnd);
        if (slice.bytes > 0) {
            sent += slice.bytes;
            _dataMovedAt = SteadyClock::now();
        }
        if (slice.socketError != 0) {
            throw SocketError(u"data connection lost: "_s +
                              QString::fromLocal8Bit(std::strerror(slice.socketError)));
        }
        if (slice.fileError != 0) {
            throw IoError(QString::fromLocal8Bit(std::strerror(slice.fileError)));
        }
        if (slice.ended) {
            break;
        }
        _throwIfStalled();
    }
}

QCoro::Task<> FtpSession::_receiveFile(QTcpSocket &data, const QString &path)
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
    const auto storeError = [](int error) {
        return StoreError(QString::fromLocal8Bit(std::strerror(error)), error == ENOSPC || error == EDQUOT);
    };
    // Written here rather than through QFile, which reports a short write on a full disk without
    // its reason.
    const auto writeAll = [fd, &storeError](const QByteArray &bytes) {
        for (qsizetype written = 0; written < bytes.size();) {
            const ssize_t n =
                ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw storeError(n < 0 ? errno : ENOSPC);
            }
            written += n;
        }
    };
    // What Qt has read already goes first; then the descriptor is the session's alone: a duplicate is
    // kept and Qt's own closed, so that Qt reads no more of it (its notifier would race the pump's
    // thread for the bytes). The connection stays up through the duplicate.
    const QByteArray early = data.readAll();
    if (!early.isEmpty()) {
        _dataMovedAt = SteadyClock::now();
        writeAll(early);
    }
    if (_isOpen(data)) {
        const int socket = ::fcntl(static_cast<int>(data.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (socket < 0) {
            throw SocketError(u"data connection not taken: "_s +
                              QString::fromLocal8Bit(std::strerror(errno)));
        }
        const auto closeSocket = qScopeGuard([socket] { ::close(socket); });
        data.abort();
        // From the socket into the file on the pump's thread, through a pipe (no copy in user memory).
        SocketFilePump pump(fd);
        while (true) {
            // A session closed meanwhile (the server stopped) cuts the upload short.
            if (_closed) {
                break;
            }
            const SocketFilePump::Slice slice = co_await pump.receive(socket);
            if (slice.bytes > 0) {
                _dataMovedAt = SteadyClock::now();
            }
            if (slice.fileError != 0) {
                throw storeError(slice.fileError);
            }
            // The client's close ends the upload; a reset aborts it (426, and no partial file is kept
            // to be taken for a whole one).
            if (slice.ended) {
                break;
            }
            if (slice.socketError != 0) {
                throw SocketError(u"data connection lost: "_s +
                                  QString::fromLocal8Bit(std::strerror(slice.socketError)));
            }
            _throwIfStalled();
        }
    } else if (data.error() != QAbstractSocket::RemoteHostClosedError &&
               data.error() != QAbstractSocket::UnknownSocketError) {
        throw SocketError(u"data connection lost: "_s + data.errorString());
    }
    // A session closed meanwhile (the server stopped) cut the upload short: not a complete file.
    if (_closed) {
        throw SocketError(u"session closed during the upload"_s);
    }
    partial.keep = true;
}

void FtpSession::_throwIfStalled() const
{
    if (SteadyClock::now() >= _dataMovedAt + _timeouts.dataStall) {
        throw SocketError(
            u"nothing moved on the data connection for %1 ms"_s.arg(_timeouts.dataStall.count()));
    }
}

QCoro::Task<> FtpSession::_sendListing(QTcpSocket &data, SocketWaiter &waiter, bool detailed)
{
    // Shared with the worker, which may still be reading when this session has already ended.
    const auto listing = std::make_shared<FtpListing>(_root, _cwd, detailed);
    while (true) {
        while (data.bytesToWrite() >= kMaxUnsentListingBytes && _isOpen(data)) {
            co_await _waitOnData(data, waiter);
        }
        if (_closed || !_isOpen(data)) {
            throw SocketError(u"data connection lost: "_s + data.errorString());
        }
        // Not inside the co_await expression: GCC 12 destroys a lambda temporary there twice.
        QFuture<QByteArray> pending = QtConcurrent::run(&listingPool(), nextListingBatch, listing);
        const QByteArray batch = co_await pending;
        if (batch.isEmpty()) {
            break;
        }
        if (_closed || !_isOpen(data)) {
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
    co_await waiter.wait(_until(deadline));
    if (data.bytesToWrite() < unsent || data.bytesAvailable() > 0) {
        _dataMovedAt = SteadyClock::now();
    }
}

bool FtpSession::_descriptorsLow() const
{
    return _descriptorReserve > 0 && DescriptorBudget::withinReserve(_descriptorReserve);
}

} // namespace kestrelink
