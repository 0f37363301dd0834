#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace kestrelink {

// Writes a received file off the event loop: one write at a time runs on a worker thread while the
// next chunk is being received, and `write` waits while one is still running, so that a slow disk
// holds back the socket rather than filling memory.
class ReceivedFileWriter {
public:
    // Longest file name, in bytes, that the file systems in use accept.
    static constexpr qsizetype kMaxNameBytes = 255;

    ~ReceivedFileWriter();
    ReceivedFileWriter(const ReceivedFileWriter &) = delete;
    ReceivedFileWriter &operator=(const ReceivedFileWriter &) = delete;

    // A new file in `folder` under `fileName`, or "{base} (n){ext}" for the first n that is free. The
    // file is created new: an existing entry of any kind at a name (file, folder, link, even a
    // dangling one) counts as taken, and no link is followed. Names the file system cannot hold are
    // made to fit, keeping the extension. Throws IoError.
    static std::unique_ptr<ReceivedFileWriter> createUnique(const QString &folder, const QString &fileName);
    // An existing partial file, cut to `offset` bytes when it holds more, appended to from there.
    // None when the file is missing or holds fewer than `offset` bytes.
    static std::unique_ptr<ReceivedFileWriter> resume(const QString &path, qint64 offset);

    // The name a file gets in the folder before any counter: NULs replaced, shortened to fit.
    static QString fitName(const QString &fileName);
    // `fileName` with every control character (C0, DEL, C1) and every bidirectional embedding,
    // override, isolate or mark replaced by "_": such characters split log lines or make a name
    // read as something else ("invoice\u202Efdp.exe" shows as "invoiceexe.pdf").
    static QString replaceUnsafeCharacters(QString fileName);
    // "{base} ({n}){ext}", with the extension from the last "." that is not the first character.
    static QString numberedName(const QString &fileName, int n);

    const QString &path() const { return _path; }
    // Queues the chunk; waits first while the previous write still runs. False once a write failed.
    QCoro::Task<bool> write(QByteArray chunk);
    // Waits for the last write, then flushes and closes. False when any write failed.
    QCoro::Task<bool> finish();
    // Closes without waiting for the disk and deletes the file.
    QCoro::Task<> discard();

private:
    ReceivedFileWriter(int fd, QString path);

    int _fd = -1;
    QString _path;
    QThreadPool _pool;
    QFuture<bool> _pending;
    bool _failed = false;
};

} // namespace kestrelink
