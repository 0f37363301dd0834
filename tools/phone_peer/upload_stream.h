#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFile>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <optional>

// One upload of a file's bytes to the desktop's data route over a connection of its own, written in
// pieces so that the sender can stop, pause or cancel at a byte count and still read the answer.
class UploadStream {
public:
    struct Result {
        int status = 0;
        QByteArray body;
        qint64 sent = 0; // body bytes written to the socket
        QString error;
    };

    // Called once when `sent` first reaches the mark; the upload keeps sending until the desktop
    // answers, which is how a pause or a cancel is noticed mid-upload.
    using Mark = std::function<QCoro::Task<>()>;

    static constexpr qint64 kPiece = 256 * 1024;

    // The file's bytes alone, written the same way, then the connection closed.
    QCoro::Task<Result> raw(QString host, int port, QString filePath);

    QCoro::Task<Result> run(QString host, int port, QString transferId, QString filePath, qint64 offset,
                            bool chunked, std::optional<qint64> markAt, Mark onMark);
};
