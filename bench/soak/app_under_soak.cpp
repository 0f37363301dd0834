/*
 * Runs the application as a child process in a home folder of its own, and lets a soak test start
 * it, command it, measure it and kill it. A start writes the settings if it is the first, launches
 * the child, waits until its HTTP server answers, and then until the command socket does. Commands
 * go over that socket as one line each and come back as one line of JSON, while memory, thread and
 * descriptor figures are read from outside, under /proc. All calls block and no event loop is
 * needed, so the child's state is brought up to date by running(), which the other methods go
 * through.
 */
#include "app_under_soak.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

using namespace Qt::StringLiterals;

namespace soak {

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

// System is needed for /proc/PID/fd: its links to sockets and pipes point at no real path, and
// QDir lists such links only with this flag.
int countEntries(const QString &dir)
{
    return static_cast<int>(
        QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}
} // namespace

AppUnderSoak::AppUnderSoak(Paths paths) : _paths(std::move(paths)) {}

AppUnderSoak::~AppUnderSoak()
{
    if (running()) {
        kill();
    }
}

QString AppUnderSoak::supportDir() const
{
    return _paths.home + u"/.local/share/Kestrelink"_s;
}

QString AppUnderSoak::saveDir() const
{
    return _paths.home + u"/Documents/Kestrelink"_s;
}

bool AppUnderSoak::running() const
{
    if (!_process || _process->state() == QProcess::NotRunning) {
        return false;
    }
    // Reaps an app that ended meanwhile (no event loop runs here to notice it).
    _process->waitForFinished(0);
    return _process->state() != QProcess::NotRunning;
}

// Empty while the app runs, before the first start and after kill(), which drops the process. It
// does not look for a fresh exit itself, so call running() first. A death by signal reads as
// "crashed".
QString AppUnderSoak::exitText() const
{
    if (!_process || _process->state() != QProcess::NotRunning) {
        return {};
    }
    return _process->exitStatus() == QProcess::CrashExit ? u"crashed"_s
                                                         : u"exited with %1"_s.arg(_process->exitCode());
}

qint64 AppUnderSoak::pid() const
{
    return running() ? _process->processId() : 0;
}

// The time limit covers both waits together, HTTP and command socket, and counts from when the
// process is up. After a false the process object is kept, so exitText() can still tell how the
// app ended.
bool AppUnderSoak::start(int ms)
{
    QDir().mkpath(supportDir());
    QDir().mkpath(saveDir());
    // Later starts leave these files alone and so meet whatever the earlier runs left in the
    // folder.
    if (_starts == 0) {
        // Paired with the phone in host 2, every offer accepted at once, FTP on. The password is
        // given in the clear, as a file written before the app protected it.
        writeFile(supportDir() + u"/connection_settings.json"_s,
                  u"{\"discoveryVisible\":false,\"preferredPort\":%1,\"requireConfirmation\":false,"
                  u"\"ftpEnabled\":true,\"ftpUsername\":\"%2\",\"ftpPassword\":\"%3\",\"ftpPort\":%4}"_s
                      .arg(kHttpPort)
                      .arg(kFtpUser, kFtpPassword)
                      .arg(kFtpPort)
                      .toUtf8());
        writeFile(
            supportDir() + u"/connected_phone.json"_s,
            u"{\"deviceId\":\"%1\",\"name\":\"Soak Phone\",\"platform\":\"android\",\"ipAddress\":"
            u"\"%2\",\"port\":5656,\"connectedAt\":\"2026-01-01T00:00:00.000Z\"}"_s.arg(kPhoneId, kPhoneIp)
                .toUtf8());
    }
    ++_starts;
    const QString handPath = _paths.home + u"/hand.sock"_s;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, _paths.home);
    // Set beside HOME because inherited XDG variables would take precedence over it. The data path
    // must agree with supportDir(), where the settings are written.
    environment.insert(u"XDG_DATA_HOME"_s, _paths.home + u"/.local/share"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, _paths.home + u"/.config"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, _paths.home + u"/.cache"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"QT_PLUGIN_PATH"_s, _paths.plugins);
    environment.insert(u"QT_QPA_GENERIC_PLUGINS"_s, u"kestrelinksoakhand"_s);
    environment.insert(u"KESTRELINK_SOAK_HAND"_s, handPath);
    environment.insert(u"QT_LOGGING_RULES"_s, u"kestrelink.*.debug=true"_s);
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    _process = std::make_unique<QProcess>();
    _process->setProcessEnvironment(environment);
    // Appending keeps the output of earlier starts. With a file instead of a pipe, nobody has to
    // read the output here for the child to go on writing.
    _process->setStandardOutputFile(_paths.log, QIODevice::Append);
    _process->setStandardErrorFile(_paths.log, QIODevice::Append);
    _process->start(_paths.app, {});
    if (!_process->waitForStarted(5000)) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (!serves()) {
        // Asking running() as well ends the wait as soon as the app has died, instead of using up
        // the whole limit.
        if (waited.hasExpired(ms) || !running()) {
            return false;
        }
        QThread::msleep(100);
    }
    // A new socket for each start, as the old one belonged to the process before. Being connected
    // is not enough: the app counts as ready once a "queue" command comes back with ok.
    _hand = std::make_unique<QLocalSocket>();
    while (true) {
        if (_hand->state() != QLocalSocket::ConnectedState) {
            _hand->connectToServer(handPath);
            _hand->waitForConnected(1000);
        }
        if (_hand->state() == QLocalSocket::ConnectedState && hand(u"queue"_s).value(u"ok"_s).toBool()) {
            return true;
        }
        if (waited.hasExpired(ms) || !running()) {
            return false;
        }
        QThread::msleep(100);
    }
}

void AppUnderSoak::kill()
{
    _hand.reset();
    if (!_process) {
        return;
    }
    // Once the child has ended, processId() is 0, and a signal sent to 0 would hit this program's
    // own process group. running() notices such an end first.
    if (running()) {
        ::kill(static_cast<pid_t>(_process->processId()), SIGKILL);
        _process->waitForFinished(10000);
    }
    _process.reset();
}

bool AppUnderSoak::serves() const
{
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, kHttpPort);
    if (!socket.waitForConnected(1000)) {
        return false;
    }
    socket.write("GET /api/v1/discover HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    // Reads until the server closes the connection, as the request asks, or for about three
    // seconds. A quiet 200 ms only goes round again, and the read after the loop takes what came
    // in with the close.
    while (!waited.hasExpired(3000) && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(200)) {
            answer += socket.readAll();
        }
    }
    answer += socket.readAll();
    return answer.startsWith("HTTP/1.1 200");
}

// An empty object stands for no connection, no answer in time, or an answer that is no JSON
// object, so a caller testing a key such as ok finds it false.
QJsonObject AppUnderSoak::hand(const QString &command, int ms)
{
    if (!_hand || _hand->state() != QLocalSocket::ConnectedState) {
        return {};
    }
    _hand->write(command.toUtf8() + '\n');
    _hand->flush();
    QElapsedTimer waited;
    waited.start();
    while (!_hand->canReadLine()) {
        // A failed wait may mean just 100 ms of silence; only the time limit or a lost connection
        // gives up.
        if (waited.hasExpired(ms) || !_hand->waitForReadyRead(100)) {
            if (waited.hasExpired(ms) || _hand->state() != QLocalSocket::ConnectedState) {
                return {};
            }
        }
    }
    return QJsonDocument::fromJson(_hand->readLine()).object();
}

AppUnderSoak::Resources AppUnderSoak::resources() const
{
    Resources result;
    const qint64 id = pid();
    if (id <= 0) {
        return result;
    }
    const QString proc = u"/proc/%1"_s.arg(id);
    QFile status(proc + u"/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // simplified() turns tabs and runs of spaces into single spaces, so "VmRSS:", the
            // number and "kB" become parts 0, 1 and 2.
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmRSS:") {
                result.rssKiB = parts[1].toLongLong();
            } else if (parts.size() >= 2 && parts[0] == "VmHWM:") {
                result.peakRssKiB = parts[1].toLongLong();
            } else if (parts.size() >= 2 && parts[0] == "Threads:") {
                result.threads = parts[1].toInt();
            }
        }
    }
    result.fds = countEntries(proc + u"/fd"_s);
    return result;
}

} // namespace soak
