// An FTP session's data connections: opening them (passive or active), and the transfers over
// them (RETR, STOR, LIST and NLST).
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
        co_await _sendFile(data, waiter, path);
        break;
    case DataAction::store:
        co_await _receiveFile(data, waiter, path);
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

QCoro::Task<> FtpSession::_sendFile(QTcpSocket &data, SocketWaiter &waiter, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw IoError(file.errorString());
    }
    while (true) {
        while (data.bytesToWrite() >= kMaxUnsentBytes && _isOpen(data)) {
            co_await _waitOnData(data, waiter);
        }
        if (!_isOpen(data)) {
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
        if (!_isOpen(data)) {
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
