// Fuzzes an FTP control connection as a client on the LAN drives it: the input is everything the
// client sends (logins, commands, long lines, lines without an end) before it closes its side; the
// session answers over a socket pair until it ends. Data connections get a few milliseconds to open.
// The root holds folders, a file, and links that lead out of it; a folder beside it holds what must
// never be reached.
// Checks, besides crashes, leaks and hangs (libFuzzer's time-out):
// - the session ends once the client has closed;
// - nothing outside the root is created, changed or removed;
// - every reply line starts with a three-digit code (or is a feature line of FEAT).
#include "features/connection/services/ftp_session.h"
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include <sys/socket.h>
#include <unistd.h>

using kestrelink::FtpSession;
using kestrelink::fuzz::require;

namespace {

QString g_base;
// Far more than a session takes to end once its client has closed (it lingers 2 s at most), and less
// than libFuzzer's own time-out, so that a session that hangs is reported as this.
constexpr std::chrono::milliseconds kSessionEndLimit{8000};

// What lies beside the root: the base folder's own entries, and everything in the outside folder.
QString outsideState()
{
    QStringList entries;
    const auto add = [&entries](const QFileInfo &info) {
        entries << info.absoluteFilePath() + u' ' + QString::number(info.size()) + u' ' +
                       QString::number(info.lastModified().toMSecsSinceEpoch());
    };
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo &info : QDir(g_base).entryInfoList(filters)) {
        if (info.fileName() != QStringLiteral("root")) {
            add(info);
        }
    }
    QDirIterator it(g_base + QStringLiteral("/outside"), filters, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        add(it.fileInfo());
    }
    entries.sort();
    return entries.join(u'\n');
}

void makeTree()
{
    g_base = QDir::tempPath() + QStringLiteral("/kestrelink-ftp-session-") + QString::number(::getpid());
    QDir().mkpath(g_base + QStringLiteral("/root/a/b"));
    QDir().mkpath(g_base + QStringLiteral("/outside/deep"));
    for (const char *file : {"/root/a/f.txt", "/outside/secret.txt"}) {
        QFile f(g_base + QString::fromLatin1(file));
        require(f.open(QIODevice::WriteOnly) && f.write("kestrelink\n") == 11, "the fixture is written");
    }
    QFile::link(g_base + QStringLiteral("/outside"), g_base + QStringLiteral("/root/a/out"));
    QFile::link(QStringLiteral("../../outside/secret.txt"), g_base + QStringLiteral("/root/a/secret"));
    QFile::link(QStringLiteral("/nonexistent/kestrelink"), g_base + QStringLiteral("/root/gone"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestrelink.*=false\nqt.*=false"));
    makeTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString outsideBefore = outsideState();

    int fds[2];
    require(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0, "a socket pair");
    // The client's whole side is sent at once, then its sending half closed.
    for (std::size_t sent = 0; sent < size;) {
        const ssize_t n = ::write(fds[1], data + sent, size - sent);
        require(n > 0, "the client's bytes are sent");
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);

    QByteArray replies;
    QTcpSocket client;
    require(client.setSocketDescriptor(fds[1]), "the client's socket");
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { replies += client.readAll(); });

    auto control = std::make_unique<QTcpSocket>();
    require(control->setSocketDescriptor(fds[0]), "the session's socket");
    FtpSession::Timeouts timeouts;
    timeouts.data = std::chrono::milliseconds(5);
    timeouts.failedLogin = std::chrono::milliseconds(0);
    bool ended = false;
    {
        FtpSession session(std::move(control), QStringLiteral("kestrelink"), QStringLiteral("fuzz-secret"),
                           g_base + QStringLiteral("/root"), timeouts);
        // Waits on the event loop (not a spinning loop of turns: the session may wait for a listing
        // built on another thread, or linger a moment for the client to close), bounded in time.
        QEventLoop loop;
        [](FtpSession &s, bool &done, QEventLoop &waiting) -> QCoro::Task<> {
            co_await s.run();
            done = true;
            waiting.quit();
        }(session, ended, loop);
        if (!ended) {
            QTimer::singleShot(kSessionEndLimit, &loop, &QEventLoop::quit);
            loop.exec();
        }
        require(ended, "the session did not end after the client closed");
    }
    client.waitForReadyRead(0);
    replies += client.readAll();
    // Objects the session handed to deleteLater (its listeners, data sockets) go now: no event loop
    // runs between inputs to delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    static const QRegularExpression replyLine(QStringLiteral("^([0-9]{3}[ -]| )"));
    for (const QByteArray &line : replies.split('\n')) {
        const QString text = QString::fromUtf8(line).chopped(line.endsWith('\r') ? 1 : 0);
        if (!text.isEmpty()) {
            require(replyLine.match(text).hasMatch(), "a reply line without a code");
        }
    }
    require(outsideState() == outsideBefore, "something outside the root changed");
    return 0;
}
