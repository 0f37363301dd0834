#include "upload_stream.h"

#include <QCoroAbstractSocket>
#include <QCoroIODevice>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kMaxUnwritten = 4 * 1024 * 1024;
constexpr std::chrono::seconds kStallTimeout{30};
constexpr std::chrono::milliseconds kPoll{100};

// Status and body of a complete answer in the buffer, if there is one.
std::optional<UploadStream::Result> parseAnswer(const QByteArray &buffer)
{
    const auto end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        return std::nullopt;
    }
    const QByteArray head = buffer.left(end);
    qsizetype length = 0;
    for (const QByteArray &line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    if (buffer.size() < end + 4 + length) {
        return std::nullopt;
    }
    UploadStream::Result result;
    result.status = head.left(head.indexOf("\r\n")).split(' ').value(1).toInt();
    result.body = buffer.mid(end + 4, length);
    return result;
}
} // namespace

QCoro::Task<UploadStream::Result> UploadStream::run(QString host, int port, QString transferId,
                                                    QString filePath, qint64 offset, bool chunked,
                                                    std::optional<qint64> markAt, Mark onMark)
{
    Result result;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        result.error = u"cannot read %1"_s.arg(filePath);
        co_return result;
    }
    const qint64 remaining = file.size() - offset;
    QTcpSocket socket;
    const bool connected = co_await qCoro(socket).connectToHost(
        QHostAddress(host), static_cast<quint16>(port), QIODevice::ReadWrite, std::chrono::seconds(10));
    if (!connected) {
        result.error = socket.errorString();
        co_return result;
    }
    QByteArray head = "POST /api/v1/transfer/" + QUrl::toPercentEncoding(transferId) + "/data HTTP/1.1\r\n" +
                      "Host: " + host.toUtf8() + "\r\nContent-Type: application/octet-stream\r\n" +
                      "X-Kestrelink-Offset: " + QByteArray::number(offset) + "\r\nConnection: close\r\n";
    head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                    : "Content-Length: " + QByteArray::number(remaining) + "\r\n";
    socket.write(head + "\r\n");

    QByteArray answer;
    QElapsedTimer stalled;
    stalled.start();
    bool marked = false;
    bool bodyDone = false;
    while (true) {
        answer += socket.readAll();
        if (auto parsed = parseAnswer(answer)) {
            parsed->sent = result.sent;
            co_return *parsed;
        }
        if (socket.state() != QAbstractSocket::ConnectedState) {
            result.error = u"connection closed without an answer"_s;
            co_return result;
        }
        if (!bodyDone && socket.bytesToWrite() < kMaxUnwritten) {
            const QByteArray piece = file.read(kPiece);
            if (piece.isEmpty()) {
                if (chunked) {
                    socket.write("0\r\n\r\n");
                }
                bodyDone = true;
            } else {
                socket.write(chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n"
                                     : piece);
                result.sent += piece.size();
            }
            if (!marked && markAt && result.sent >= *markAt) {
                marked = true;
                co_await onMark();
            }
            continue;
        }
        // Wait a little for the desktop to take bytes or to answer; give up when nothing moves.
        const qint64 before = socket.bytesToWrite() + socket.bytesAvailable() + answer.size();
        if (socket.bytesToWrite() > 0) {
            co_await qCoro(socket).waitForBytesWritten(kPoll);
        } else {
            co_await qCoro(socket).waitForReadyRead(kPoll);
        }
        if (socket.bytesToWrite() + socket.bytesAvailable() + answer.size() != before) {
            stalled.restart();
        } else if (stalled.hasExpired(std::chrono::milliseconds(kStallTimeout).count())) {
            result.error = u"the desktop took nothing for 30 s"_s;
            co_return result;
        }
    }
}

QCoro::Task<UploadStream::Result> UploadStream::raw(QString host, int port, QString filePath)
{
    Result result;
    QFile file(filePath);
    QTcpSocket socket;
    if (!file.open(QIODevice::ReadOnly) ||
        !co_await qCoro(socket).connectToHost(QHostAddress(host), static_cast<quint16>(port),
                                              QIODevice::ReadWrite, std::chrono::seconds(10))) {
        result.error = u"cannot read the file or connect"_s;
        co_return result;
    }
    while (true) {
        if (socket.bytesToWrite() < kMaxUnwritten) {
            const QByteArray piece = file.read(kPiece);
            if (piece.isEmpty()) {
                break;
            }
            socket.write(piece);
            result.sent += piece.size();
            continue;
        }
        const auto written = co_await qCoro(socket).waitForBytesWritten(kStallTimeout);
        if (!written) {
            result.error = u"stalled"_s;
            co_return result;
        }
    }
    while (socket.bytesToWrite() > 0) {
        const auto written = co_await qCoro(socket).waitForBytesWritten(kStallTimeout);
        if (!written) {
            result.error = u"stalled"_s;
            co_return result;
        }
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        co_await qCoro(socket).waitForDisconnected(kStallTimeout);
    }
    co_return result;
}
