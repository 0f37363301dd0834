#pragma once

// A raw FTP client and the helpers that the FTP server tests drive it with, all on the event loop
// that also runs the server.
#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <utility>

namespace testsupport {

using namespace Qt::StringLiterals;

inline const QHostAddress kClient(u"127.0.0.1"_s);
// Stands for another host on the LAN.
inline const QHostAddress kOtherHost(u"127.0.0.2"_s);
inline const QString kUser = u"kestrelink"_s;
inline const QString kPassword = u"s3cret pass"_s;
constexpr int kWait = 10000; // ms, for anything that should happen promptly

// A control connection that sends exact lines and reads whole replies, spinning the event loop that
// also runs the server.
class FtpClient {
public:
    bool connect(quint16 port, const QHostAddress &from = kClient, const QHostAddress &to = kClient)
    {
        if (!_socket.bind(from, 0)) {
            return false;
        }
        _socket.connectToHost(to, port);
        return QTest::qWaitFor([&] { return _socket.state() == QAbstractSocket::ConnectedState; }, kWait);
    }

    void sendRaw(const QByteArray &bytes) { _socket.write(bytes); }
    void send(const QByteArray &line) { sendRaw(line + "\r\n"); }

    // The next reply, its lines joined by "\n"; empty when none came in time.
    QString reply(int ms = kWait)
    {
        QString text;
        if (!QTest::qWaitFor([&] { return take(text); }, ms)) {
            qWarning() << "no reply within" << ms << "ms";
        }
        return text;
    }

    // Sends a command and answers its reply.
    QString command(const QByteArray &line)
    {
        send(line);
        return reply();
    }

    bool login(const QString &user = kUser, const QString &password = kPassword)
    {
        return reply().startsWith(u"220 "_s) &&
               command("USER " + user.toUtf8()) == u"331 Password required."_s &&
               command("PASS " + password.toUtf8()) == u"230 Login successful."_s;
    }

    // Sends PASV and answers the data address announced, as host and port.
    std::pair<QHostAddress, quint16> passive()
    {
        const QString answer = command("PASV");
        const auto open = answer.indexOf(u'('), close = answer.indexOf(u')');
        const QStringList parts = answer.mid(open + 1, close - open - 1).split(u',');
        if (!answer.startsWith(u"227 Entering Passive Mode ("_s) || parts.size() != 6) {
            qWarning() << "unexpected PASV reply" << answer;
            return {};
        }
        return {QHostAddress(parts.mid(0, 4).join(u'.')),
                static_cast<quint16>(parts[4].toInt() * 256 + parts[5].toInt())};
    }

    // Sends a data command and answers its replies: the 150 and the one that followed it.
    QString transfer(const QByteArray &line)
    {
        const QString opening = command(line);
        return opening + u'\n' + reply();
    }

    bool closedWithin(int ms)
    {
        return QTest::qWaitFor([&] { return _socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
    // Nothing arrives within `ms`.
    bool silentFor(int ms)
    {
        QTest::qWait(ms);
        return _buffer.isEmpty() && _socket.bytesAvailable() == 0;
    }

    QTcpSocket &socket() { return _socket; }

private:
    bool take(QString &text)
    {
        _buffer += _socket.readAll();
        QStringList lines;
        qsizetype from = 0;
        while (true) {
            const qsizetype end = _buffer.indexOf("\r\n", from);
            if (end < 0) {
                return false;
            }
            lines << QString::fromUtf8(_buffer.mid(from, end - from));
            from = end + 2;
            const QString &last = lines.last();
            // A reply ends with a line of its code followed by a blank.
            if (last.size() >= 4 && last.at(3) == u' ' && last.left(3) == lines.first().left(3)) {
                _buffer.remove(0, from);
                text = lines.join(u'\n');
                return true;
            }
        }
    }

    QTcpSocket _socket;
    QByteArray _buffer;
};

// A data connection made by the test itself.
inline std::unique_ptr<QTcpSocket> connectData(quint16 port, const QHostAddress &from = kClient,
                                               const QHostAddress &to = kClient)
{
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->bind(from, 0)) {
        return nullptr;
    }
    socket->connectToHost(to, port);
    (void)QTest::qWaitFor(
        [&] {
            return socket->state() == QAbstractSocket::ConnectedState ||
                   socket->state() == QAbstractSocket::UnconnectedState;
        },
        kWait);
    return socket;
}

// Everything the peer sends until it closes the connection.
inline QByteArray readToEnd(QTcpSocket &socket, int ms = kWait)
{
    QByteArray bytes;
    (void)QTest::qWaitFor(
        [&] {
            bytes += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        ms);
    return bytes + socket.readAll();
}

// Runs a program to its end while the event loop (and so the server) goes on; fails the test when
// the program cannot be found or does not end within `ms`.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ProgramRun runProgram(const QString &name, const QStringList &arguments, int ms = 60000)
{
    ProgramRun run;
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) {
        run.err = name.toUtf8() + " is not installed (scripts/setup installs it)";
        return run;
    }
    QProcess process;
    process.start(path, arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms)) {
        process.kill();
        process.waitForFinished(1000);
        run.err = "did not finish in time: " + process.readAllStandardError();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

} // namespace testsupport
