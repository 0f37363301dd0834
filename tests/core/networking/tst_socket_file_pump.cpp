// The pump between files and sockets, over a connected pair of local stream sockets: its zero-copy
// way and its read-and-write way (asked for, or taken when the system refuses), a file that ends
// early, a peer that goes, a disk that is full.
#include "core/networking/socket_file_pump.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

namespace {

QByteArray sample(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
    }
    return bytes;
}

// Two connected non-blocking stream sockets, closed at the end.
struct SocketPair {
    int ends[2] = {-1, -1};
    SocketPair()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
            ends[0] = ends[1] = -1;
        }
    }
    ~SocketPair() { closeEnd(0), closeEnd(1); }
    void closeEnd(int i)
    {
        if (ends[i] >= 0) {
            ::close(ends[i]);
            ends[i] = -1;
        }
    }
    // Everything waiting on end `i` now.
    QByteArray drain(int i) const
    {
        QByteArray all;
        char buffer[65536];
        while (true) {
            const auto got = ::read(ends[i], buffer, sizeof buffer);
            if (got <= 0) {
                return all;
            }
            all.append(buffer, got);
        }
    }
};

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

class TestSocketFilePump : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    QString writeSample(const QByteArray &bytes)
    {
        const QString path = _dir.filePath(u"sample.bin"_s);
        writeAll(path, bytes);
        return path;
    }

private Q_SLOTS:
    void sends_data()
    {
        QTest::addColumn<bool>("zeroCopy");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("extra"); // asked for beyond the file's end
        QTest::newRow("sendfile") << true << qint64(0) << qint64(0);
        QTest::newRow("sendfile from an offset") << true << qint64(12345) << qint64(0);
        QTest::newRow("sendfile, file ends early") << true << qint64(0) << qint64(5000);
        QTest::newRow("read and write") << false << qint64(0) << qint64(0);
        QTest::newRow("read and write from an offset") << false << qint64(12345) << qint64(0);
        QTest::newRow("read and write, file ends early") << false << qint64(0) << qint64(5000);
    }
    void sends()
    {
        QFETCH(bool, zeroCopy);
        QFETCH(qint64, offset);
        QFETCH(qint64, extra);
        const QByteArray bytes = sample(3'000'000);
        const Fd file{::open(QFile::encodeName(writeSample(bytes)).constData(), O_RDONLY | O_CLOEXEC)};
        QVERIFY(file.fd >= 0);
        SocketPair pair;
        QVERIFY(pair.ends[0] >= 0);
        // Short slices: the test drains the socket between them.
        SocketFilePump pump(
            file.fd, {.zeroCopy = zeroCopy, .slice = std::chrono::milliseconds(10), .sliceBytes = 1'000'000});
        QByteArray arrived;
        qint64 sent = 0;
        bool ended = false;
        const qint64 want = bytes.size() - offset + extra;
        for (int i = 0; i < 1000 && sent < want && !ended; ++i) {
            const SocketFilePump::Slice slice = await(pump.send(pair.ends[0], offset + sent, want - sent));
            QCOMPARE(slice.socketError, 0);
            QCOMPARE(slice.fileError, 0);
            QVERIFY(slice.bytes <= 1'000'000);
            sent += slice.bytes;
            ended = slice.ended;
            arrived += pair.drain(1);
        }
        arrived += pair.drain(1);
        QCOMPARE(ended, extra > 0);
        QCOMPARE(sent, bytes.size() - offset);
        QCOMPARE(arrived, bytes.mid(offset));
    }

    // A peer gone is the socket's failure, told and survived (no SIGPIPE ends the process).
    void sendToAPeerGone_data()
    {
        QTest::addColumn<bool>("zeroCopy");
        QTest::newRow("sendfile") << true;
        QTest::newRow("read and write") << false;
    }
    void sendToAPeerGone()
    {
        QFETCH(bool, zeroCopy);
        const QByteArray bytes = sample(3'000'000);
        const Fd file{::open(QFile::encodeName(writeSample(bytes)).constData(), O_RDONLY | O_CLOEXEC)};
        SocketPair pair;
        SocketFilePump pump(file.fd, {.zeroCopy = zeroCopy});
        SocketFilePump::Slice slice = await(pump.send(pair.ends[0], 0, bytes.size()));
        QVERIFY(slice.bytes > 0);
        QVERIFY(slice.bytes < bytes.size()); // the peer reads nothing: the socket fills
        QCOMPARE(slice.socketError, 0);
        pair.closeEnd(1);
        slice = await(pump.send(pair.ends[0], slice.bytes, bytes.size() - slice.bytes));
        QCOMPARE(slice.bytes, 0);
        QCOMPARE(slice.socketError, EPIPE);
        QVERIFY(!slice.ended);
    }

    // A socket that takes nothing: the slice waits for room no longer than its time.
    void sendToAPeerThatTakesNothingEndsTheSlice()
    {
        const QByteArray bytes = sample(3'000'000);
        const Fd file{::open(QFile::encodeName(writeSample(bytes)).constData(), O_RDONLY | O_CLOEXEC)};
        SocketPair pair;
        SocketFilePump pump(file.fd);
        const SocketFilePump::Slice first = await(pump.send(pair.ends[0], 0, bytes.size()));
        QElapsedTimer took;
        took.start();
        const SocketFilePump::Slice slice = await(pump.send(pair.ends[0], first.bytes, bytes.size()));
        QCOMPARE(slice.bytes, 0);
        QCOMPARE(slice.socketError, 0);
        QVERIFY(took.elapsed() >= 40);
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
    }

    // Receives until the peer closes: through a pipe, through a buffer when asked, and through a
    // buffer when the system refuses to splice into the file (one opened to append).
    void receives_data()
    {
        QTest::addColumn<bool>("zeroCopy");
        QTest::addColumn<bool>("append");
        QTest::newRow("splice") << true << false;
        QTest::newRow("read and write") << false << false;
        QTest::newRow("splice refused by the file") << true << true;
    }
    void receives()
    {
        QFETCH(bool, zeroCopy);
        QFETCH(bool, append);
        const QByteArray bytes = sample(2'500'000);
        const QString path = _dir.filePath(u"received.bin"_s);
        const Fd file{::open(QFile::encodeName(path).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (append ? O_APPEND : 0), 0644)};
        QVERIFY(file.fd >= 0);
        SocketPair pair;
        SocketFilePump pump(file.fd, {.zeroCopy = zeroCopy, .slice = std::chrono::milliseconds(10)});
        qint64 written = 0;
        qint64 received = 0;
        bool ended = false;
        for (int i = 0; i < 1000 && !ended; ++i) {
            // The peer writes what its socket takes, and closes once all is written.
            while (written < bytes.size()) {
                const auto n = ::write(pair.ends[1], bytes.constData() + written,
                                       static_cast<size_t>(bytes.size() - written));
                if (n <= 0) {
                    break;
                }
                written += n;
            }
            if (written == bytes.size()) {
                pair.closeEnd(1);
            }
            const SocketFilePump::Slice slice = await(pump.receive(pair.ends[0]));
            QCOMPARE(slice.socketError, 0);
            QCOMPARE(slice.fileError, 0);
            received += slice.bytes;
            ended = slice.ended;
        }
        QVERIFY(ended);
        QCOMPARE(received, bytes.size());
        QFile result(path);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), bytes);
    }

    // Nothing arrives: the slice waits no longer than its time, and tells of nothing.
    void receiveOfNothingEndsTheSlice()
    {
        const Fd file{::open(QFile::encodeName(_dir.filePath(u"none.bin"_s)).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
        SocketPair pair;
        SocketFilePump pump(file.fd);
        QElapsedTimer took;
        took.start();
        const SocketFilePump::Slice slice = await(pump.receive(pair.ends[0]));
        QCOMPARE(slice.bytes, 0);
        QVERIFY(!slice.ended);
        QCOMPARE(slice.socketError, 0);
        QVERIFY(took.elapsed() >= 40);
    }

    // A full disk is the file's failure, with its reason.
    void receiveIntoAFullDisk_data()
    {
        QTest::addColumn<bool>("zeroCopy");
        QTest::newRow("splice") << true;
        QTest::newRow("read and write") << false;
    }
    void receiveIntoAFullDisk()
    {
        QFETCH(bool, zeroCopy);
        const Fd file{::open("/dev/full", O_WRONLY | O_CLOEXEC)};
        if (file.fd < 0) {
            QSKIP("no /dev/full here");
        }
        SocketPair pair;
        const QByteArray bytes = sample(10'000);
        QCOMPARE(::write(pair.ends[1], bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
        SocketFilePump pump(file.fd, {.zeroCopy = zeroCopy});
        const SocketFilePump::Slice slice = await(pump.receive(pair.ends[0]));
        QCOMPARE(slice.fileError, ENOSPC);
        QCOMPARE(slice.socketError, 0);
    }
};

QTEST_GUILESS_MAIN(TestSocketFilePump)
#include "tst_socket_file_pump.moc"
