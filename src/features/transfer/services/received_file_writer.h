#pragma once

#include "core/http/http_body_sink.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace kestrelink {

// Writes a received file off the event loop: one write at a time runs on a worker thread while the
// next chunk is being received, and `write` waits while one is still running, so that a slow disk
// holds back the socket rather than filling memory. As a body sink it also moves a request body
// straight from the socket into the file on that thread: with splice(2) through a pipe of its own
// where the system has it (no copy in user memory), else through one buffer of its own, reused.
class ReceivedFileWriter : public HttpBodySink {
public:
    // How a finished file is made to outlast a power cut: its data, then the folder entry that names
    // it. Each step answers 0, or the errno value of its failure. Both run on the writer's thread;
    // tests put in their own to see when they run, or to make them fail.
    struct Flush {
        static int syncData(int fd);
        static int syncFolder(const QString &folder);
        std::function<int(int fd)> data = syncData;
        std::function<int(const QString &folder)> folder = syncFolder;
    };

    // Longest file name, in bytes, that the file systems in use accept.
    static constexpr qsizetype kMaxNameBytes = 255;
    // The pipe (or the buffer) that bytes pass through between the socket and the file.
    static constexpr qint64 kPassBytes = 1024 * 1024;
    // Written data is sent to the disk in windows of this size while the file is received.
    static constexpr qint64 kWriteBehindBytes = 8 * 1024 * 1024;

    ~ReceivedFileWriter() override;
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
    // Waits for the last write, then closes. False when any write failed.
    QCoro::Task<bool> finish();
    // Waits for the last write, then flushes the data to the disk, closes, and flushes the folder's
    // entry for the file: once this answers true, the file survives a power cut. False when a write,
    // a flush or the close failed. Off the event loop.
    QCoro::Task<bool> commit(Flush flush);
    // The errno value of the first failure of a write, a flush or the close; 0 when none failed.
    int error() const { return _error; }
    // Closes without waiting for the disk and deletes the file.
    QCoro::Task<> discard();

    // HttpBodySink
    QCoro::Task<Moved> take(QByteArray bytes) override;
    QCoro::Task<Moved> takeFrom(int socket, qint64 max) override;

private:
    ReceivedFileWriter(int fd, QString path);

    // On the worker thread: moves at most `max` bytes that wait on `socket` into the file.
    Moved moveFromSocket(int socket, qint64 max);
    // The same through the buffer: read, then write.
    Moved copyFromSocket(int socket, qint64 max, Moved moved);
    // Writes all of `length` bytes at `data`; false when the file system refuses.
    bool writeAll(const char *data, qint64 length);
    // On the worker thread, after `bytes` more reached the file: starts writing back what is written.
    void wroteBytes(qint64 bytes);
    // Keeps the first failure's errno value; false, for use in a return.
    bool fail(int error);
    // Waits for the write in flight, if any.
    QCoro::Task<> settle();

    int _fd = -1;
    QString _path;
    QThreadPool _pool;
    QFuture<bool> _pending;
    bool _failed = false;
    int _error = 0; // set on the worker thread, read after its work was awaited
    // Used on the worker thread only: where the next byte goes, and up to where write-back was started.
    qint64 _position = 0;
    qint64 _writtenBackTo = 0;
    // Used on the worker thread only, made on first use.
    int _pipeRead = -1;
    int _pipeWrite = -1;
    bool _splice = true; // false once the system refused to splice here
    std::unique_ptr<char[]> _buffer;
};

} // namespace kestrelink
