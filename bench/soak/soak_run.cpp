/*
 * Carries out the random steps of the soak run: files from the phone, files to the phone, FTP
 * sessions, kills of the app and restarts of the phone. step() draws one kind of step, and the
 * chosen method plays the user or the phone and returns a line of text about it. Files on their
 * way to the phone wait in _queued with their hashes until checkQueue() settles them; files the
 * app says it saved go through acceptCompletion(). Broken promises are put in _losses, while odd
 * but harmless answers go to _notes.
 */
#include "soak_run.h"

#include "soak_output.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStorageInfo>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace soak {

using namespace detail;

namespace {
// Endings the received files list picks up from the save folder at start, and two it does not.
const QStringList kEndings{u".pdf"_s, u".jpg"_s, u".png"_s, u".bin"_s, u".txt"_s};
} // namespace

// The seed fixes the random choices, so the same options draw from the same sequence. How far a
// transfer has come when it is disturbed still depends on timing.
SoakRun::SoakRun(Options options) : _options(std::move(options)), _rng(_options.seed)
{
    for (const char *dir : {"phone", "desk", "inbox", "home"}) {
        QDir().mkpath(_options.work + u'/' + QString::fromLatin1(dir));
    }
    _app = std::make_unique<AppUnderSoak>(
        AppUnderSoak::Paths{_options.build + u"/bin/kestrelink"_s, _options.build + u"/plugins"_s,
                            _options.work + u"/home"_s, _options.work + u"/app.log"_s});
    // The filler must lie in the save folder, because it has to use up the file system that
    // freeBytes() measures.
    _filler = _app->saveDir() + u"/.soak-filler"_s;
}

// Lets go of the held FTP sessions, then ends the phone's server and waits for it, so that no
// running QProcess is destroyed.
SoakRun::~SoakRun()
{
    _ftpHeld.clear();
    if (_phone) {
        _phone->kill();
        _phone->waitForFinished(5000);
    }
}

// --- helpers ------------------------------------------------------------------------------------

qint64 SoakRun::uniform(qint64 low, qint64 high)
{
    // Both ends are included. The standard distribution requires low <= high, so an empty or
    // one-value range is answered here, without a draw: uniform(0, size - 1) for a file of one
    // byte gives 0.
    if (high <= low) {
        return low;
    }
    return std::uniform_int_distribution<qint64>(low, high)(_rng);
}

// Mostly small files, some large ones: a quarter up to 64 KiB, a quarter up to 1 MiB, a quarter up to
// an eighth of the largest size, the rest up to the largest.
qint64 SoakRun::randomSize()
{
    // Each case starts at 1, so a random size is never 0. With a largest size of 8 MiB the four
    // upper ends are 64 KiB, 1 MiB, 1 MiB and 8 MiB.
    const qint64 max = _options.maxBytes;
    switch (uniform(0, 3)) {
    case 0:
        return uniform(1, std::min<qint64>(max, 64 << 10));
    case 1:
        return uniform(1, std::min<qint64>(max, 1 << 20));
    case 2:
        return uniform(1, std::max<qint64>(1, max / 8));
    default:
        return uniform(1, max);
    }
}

QByteArray SoakRun::makeFile(const QString &path, qint64 size)
{
    // The content comes from a generator of its own, seeded with a single draw. A large file
    // therefore takes as much from _rng as a small one, and the later choices do not shift with
    // the size.
    std::mt19937_64 bytes(_rng());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        const qint64 n = std::min<qint64>(left, block.size());
        auto *words = reinterpret_cast<quint64 *>(block.data());
        // Rounds up to whole words: for n = 10 two words are filled, 16 bytes, of which 10 are
        // written and hashed. The block's size is a multiple of 8, so the last word still fits.
        for (qint64 i = 0; i < (n + 7) / 8; ++i) {
            words[i] = bytes();
        }
        file.write(block.constData(), n);
        hash.addData(QByteArrayView(block.constData(), n));
        left -= n;
    }
    return hash.result();
}

// Returns an empty array for a file that cannot be opened. That differs from any real digest, so
// the callers' comparisons treat a missing copy as wrong content.
QByteArray SoakRun::hashFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

// Linux counts in wchar what the process has passed to write calls, sockets included, whether or
// not it has reached a disk. A process that is gone, or has no id yet, gives 0.
qint64 SoakRun::bytesWritten(qint64 pid)
{
    QFile io(u"/proc/%1/io"_s.arg(pid));
    if (pid <= 0 || !io.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:")) {
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return 0;
}

qint64 SoakRun::freeBytes() const
{
    return QStorageInfo(_app->saveDir()).bytesAvailable();
}

void SoakRun::loss(int index, const QString &what)
{
    _losses << u"step %1: %2"_s.arg(index).arg(what);
    say(u"  LOSS: "_s + what);
}

// --- the phone ----------------------------------------------------------------------------------

QStringList SoakRun::phoneSendArgs(const QString &source) const
{
    // The device id is the one startPhoneServer() uses, so sender and server appear to the app as
    // the same phone.
    return {u"send"_s,
            source,
            u"--host"_s,
            kDesktopIp,
            u"--port"_s,
            QString::number(AppUnderSoak::kHttpPort),
            u"--device-id"_s,
            AppUnderSoak::kPhoneId,
            u"--name"_s,
            u"Soak Phone"_s,
            u"--accept-timeout"_s,
            u"30"_s};
}

// Standard output stays apart from the errors because finishPhone() reads it as JSON. The caller
// owns the process, and destroying it while it runs kills it.
std::unique_ptr<QProcess> SoakRun::startPhone(const QStringList &args)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(_options.work + u"/phone.err"_s, QIODevice::Append);
    process->start(
        _options.sandbox,
        QStringList{u"exec"_s, QString::number(kPhoneHost), _options.build + u"/bin/phone_peer"_s} + args);
    process->waitForStarted(5000);
    return process;
}

// Call this once the process has ended. A killed or crashed phone gets exit code -1, and output
// lines that are not JSON objects are skipped. The line
// {"step":"upload","status":200,"body":{"savedPath":"/d/a.pdf"}} sets the status to 200 and the
// path to /d/a.pdf; with several such lines the last one counts.
SoakRun::PhoneRun SoakRun::finishPhone(QProcess &process)
{
    PhoneRun result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty()) {
            continue;
        }
        result.lines.push_back(object);
        if (object.value(u"step"_s).toString() == u"upload"_s) {
            result.uploadStatus = object.value(u"status"_s).toInt();
            result.savedPath = object.value(u"body"_s).toObject().value(u"savedPath"_s).toString();
        }
    }
    return result;
}

SoakRun::PhoneRun SoakRun::runPhone(const QStringList &args, int ms)
{
    const auto process = startPhone(args);
    // A phone that overruns its time is killed, and what it had printed by then is still read.
    if (!process->waitForFinished(ms)) {
        process->kill();
        process->waitForFinished(5000);
    }
    return finishPhone(*process);
}

bool SoakRun::startPhoneServer()
{
    if (_phone) {
        _phone->kill();
        _phone->waitForFinished(5000);
    }
    const QString log = _options.work + u"/phone-serve.log"_s;
    // The old log must go first, or the wait below could find "serving" from the earlier server
    // and return before the new one is ready.
    QFile::remove(log);
    _phone = std::make_unique<QProcess>();
    _phone->setStandardOutputFile(log);
    _phone->setStandardErrorFile(_options.work + u"/phone.err"_s, QIODevice::Append);
    _phone->start(_options.sandbox,
                  {u"exec"_s, QString::number(kPhoneHost), _options.build + u"/bin/phone_peer"_s, u"serve"_s,
                   u"--device-id"_s, AppUnderSoak::kPhoneId, u"--name"_s, u"Soak Phone"_s, u"--no-udp"_s,
                   u"--save"_s, _options.work + u"/inbox"_s, u"--seconds"_s, u"1000000"_s});
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(15000)) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("\"serving\"")) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void SoakRun::setPhoneLink(bool up)
{
    QProcess ip;
    ip.start(_options.sandbox, {u"exec"_s, QString::number(kPhoneHost), u"ip"_s, u"link"_s, u"set"_s,
                                u"eth0"_s, up ? u"up"_s : u"down"_s});
    // The caller relies on the link having changed when this returns: a cut kills the phone right
    // afterwards.
    ip.waitForFinished(10000);
    if (up) {
        // The link's carrier comes back at once on a virtual cable; its route with it.
        QThread::msleep(100);
    }
}

QString SoakRun::restartPhone()
{
    // Counted before the result is known. A server that does not come back shows in the step's
    // text, not as a loss.
    ++_phoneRestarts;
    return startPhoneServer() ? u"phone restarted"_s : u"phone did not serve again"_s;
}

QString SoakRun::acceptCompletion(const QString &name, const QString &source, const PhoneRun &run)
{
    // Hash and size are taken now because the source is deleted at the end; callers must not need
    // it after this call. The app's word is then checked: the file must be at the path it named,
    // with the same bytes. A file that fails is reported as a loss but still joins _completed.
    const QByteArray hash = hashFile(source);
    const qint64 size = QFileInfo(source).size();
    Completed done{name, run.savedPath, hash, size, false};
    if (!QFileInfo(run.savedPath).isFile()) {
        _losses << u"%1: told saved at %2, which is not there"_s.arg(name, run.savedPath);
        say(u"  LOSS: "_s + _losses.last());
    } else if (hashFile(run.savedPath) != hash) {
        _losses << u"%1: saved at %2 with other bytes (%3 of %4 bytes)"_s.arg(name, run.savedPath)
                       .arg(QFileInfo(run.savedPath).size())
                       .arg(size);
        say(u"  LOSS: "_s + _losses.last());
    }
    _completed.push_back(done);
    ++_receivesDone;
    _bytesReceived += size;
    QFile::remove(source);
    return u"saved %1 (%2 bytes)"_s.arg(QFileInfo(run.savedPath).fileName()).arg(size);
}

// --- the steps ----------------------------------------------------------------------------------

QString SoakRun::step(int index)
{
    // One draw out of 100 decides, each limit being the sum of the shares so far. Receives take 56
    // (22 + 6 + 8 + 6 + 8 + 4 + 2), sends 23 (12 + 4 + 4 + 3), FTP 8, kills 9, and a phone restart
    // the last 4.
    const qint64 roll = uniform(0, 99);
    if (roll < 22) {
        return receive(index, u"plain"_s);
    }
    if (roll < 28) {
        return receive(index, u"chunked"_s);
    }
    if (roll < 36) {
        return receive(index, u"pause"_s);
    }
    if (roll < 42) {
        return receive(index, u"cancel"_s);
    }
    if (roll < 50) {
        return receive(index, u"cut"_s);
    }
    if (roll < 54) {
        return receive(index, u"disk-full"_s);
    }
    if (roll < 56) {
        return receive(index, u"empty"_s);
    }
    if (roll < 68) {
        return send(index, u"plain"_s);
    }
    if (roll < 72) {
        return send(index, u"pause"_s);
    }
    if (roll < 76) {
        return send(index, u"cancel"_s);
    }
    if (roll < 79) {
        return send(index, u"phone-restart"_s);
    }
    if (roll < 87) {
        return ftp(index);
    }
    if (roll < 96) {
        return killApp(index);
    }
    return restartPhone();
}

QString SoakRun::receive(int index, const QString &variant)
{
    const qint64 size = variant == u"empty"_s ? 0 : randomSize();
    // Step 7 with seed 42 gives a name such as r0007-42.pdf. The step number keeps the names of
    // one run apart.
    const QString name = u"r%1-%2%3"_s.arg(index, 4, 10, QChar(u'0'))
                             .arg(_options.seed)
                             .arg(kEndings[static_cast<int>(uniform(0, kEndings.size() - 1))]);
    const QString source = _options.work + u"/phone/"_s + name;
    makeFile(source, size);
    ++_receives;
    QStringList args = phoneSendArgs(source);
    // One minute plus a millisecond for every 500 bytes: 50,000,000 bytes may take 160 seconds.
    const int ms = static_cast<int>(60000 + size / 500);
    const QString head = u"receive %1 %2 bytes: "_s.arg(variant).arg(size);

    if (variant == u"empty"_s) {
        const PhoneRun run = runPhone(args, ms);
        QFile::remove(source);
        ++_receivesFailed;
        // Any exit code other than 0 counts as a refusal, including the -1 of a phone that was
        // killed for taking too long.
        return head + (run.exitCode != 0 ? u"refused, as it should be"_s : u"accepted?"_s);
    }
    if (variant == u"chunked"_s) {
        args << u"--chunked"_s;
    } else if (variant == u"pause"_s) {
        // The point lies before the last byte, so at least one byte is still to come when the
        // phone pauses.
        args << u"--pause-after"_s << QString::number(uniform(0, size - 1));
    } else if (variant == u"cancel"_s) {
        args << u"--cancel-after"_s << QString::number(uniform(0, size - 1));
    }
    if (variant == u"disk-full"_s) {
        // Leaves less room than the file needs.
        const qint64 keep = uniform(0, size / 2);
        // For a file of 1000 bytes between 0 and 500 bytes stay free. If the folder has no more
        // than that already, no filler is made.
        const qint64 fill = freeBytes() - keep;
        if (fill > 0) {
            // posix_fallocate() reserves real blocks. Only setting the file's length would leave a
            // sparse file that takes up no room.
            const int fd = ::open(QFile::encodeName(_filler).constData(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) {
                ::posix_fallocate(fd, 0, fill);
                ::close(fd);
            }
        }
        ++_diskFull;
        const PhoneRun run = runPhone(args, ms);
        // Measured while the filler is still there, to show how much room the upload left. The
        // filler then goes whatever the answer was, or the following steps would run into a full
        // disk as well.
        const qint64 left = freeBytes();
        QFile::remove(_filler);
        // An answer of 200 is taken at its word and checked like any other: the whole file must be
        // there despite the lack of room.
        if (run.uploadStatus == 200) {
            return head + u"(room left %1) "_s.arg(left) + acceptCompletion(name, source, run);
        }
        QFile::remove(source);
        ++_receivesFailed;
        return head + u"disk full, upload answered %1"_s.arg(run.uploadStatus);
    }
    if (variant == u"cut"_s) {
        // The phone's connection cut mid-upload: the phone dies once it has written a random part of
        // the file to its socket (or the upload has ended), then starts again and offers the file anew.
        // (The save folder's file is no measure: the app takes the bytes in well ahead of the disk.)
        const auto process = startPhone(args);
        // bytesWritten() counts all the process writes, not the file's bytes alone, and is read at
        // intervals, so the cut falls near the mark rather than exactly on it.
        const qint64 mark = uniform(1, size);
        QElapsedTimer waited;
        waited.start();
        while (process->state() != QProcess::NotRunning && !waited.hasExpired(ms) &&
               bytesWritten(process->processId()) < mark) {
            // Serves as a pause of 2 ms that also lets QProcess notice the phone's end; with a
            // plain sleep state() would not change.
            process->waitForFinished(2);
        }
        // Half the time the phone's Wi-Fi goes first, so that nothing of the connection's end reaches
        // the app until the link is back (a silent drop); otherwise the phone's system closes it.
        const bool silent = uniform(0, 1) == 1;
        if (silent && process->state() != QProcess::NotRunning && process->processId() > 0) {
            // Frozen first: taking the link down takes longer than a small file's rest.
            ::kill(static_cast<pid_t>(process->processId()), SIGSTOP);
            setPhoneLink(false);
        }
        // SIGKILL also ends a process stopped by SIGSTOP, so the frozen phone never runs on to
        // finish its upload.
        if (process->state() != QProcess::NotRunning) {
            process->kill(); // SIGKILL
            process->waitForFinished(5000);
        }
        if (silent) {
            QThread::msleep(static_cast<unsigned long>(uniform(0, 1500)));
            // The link has to be up again before any of the returns below, as the phone is needed
            // for the new offer and for later steps.
            setPhoneLink(true);
        }
        const PhoneRun first = finishPhone(*process);
        // The phone may have printed its answer just before it was killed. The file is then
        // complete and must not be offered again.
        if (first.uploadStatus == 200) {
            return head + u"the upload ended before the cut; "_s + acceptCompletion(name, source, first);
        }
        // The broken upload counts as cancelled even if the same file gets through below. It is
        // offered at most twice more, with a second between the tries.
        ++_phoneRestarts;
        ++_receivesCancelled;
        PhoneRun again = runPhone(phoneSendArgs(source), ms);
        if (again.uploadStatus != 200) {
            // The phone tries once more, as its user would.
            _notes << u"step %1: a file sent again after a %2 answered %3 (exit %4); offered a third time"_s
                          .arg(index)
                          .arg(silent ? u"silent drop"_s : u"cut"_s)
                          .arg(again.uploadStatus)
                          .arg(again.exitCode);
            QThread::msleep(1000);
            again = runPhone(phoneSendArgs(source), ms);
        }
        if (again.uploadStatus == 200) {
            return head + u"%1 at %2+ bytes, sent again: "_s.arg(silent ? u"dropped"_s : u"cut"_s).arg(mark) +
                   acceptCompletion(name, source, again);
        }
        // The app never said it had saved this file, so the failure is a note and not a loss.
        ++_receivesUnexpected;
        _notes << u"step %1: a file sent again after a %4 answered %2 (exit %3)"_s.arg(index)
                      .arg(again.uploadStatus)
                      .arg(again.exitCode)
                      .arg(silent ? u"silent drop"_s : u"cut"_s);
        QFile::remove(source);
        return head + u"cut, then sent again: answered %1"_s.arg(again.uploadStatus);
    }

    const PhoneRun run = runPhone(args, ms);
    if (variant == u"cancel"_s) {
        if (run.uploadStatus == 200) {
            // The whole file went before the cancel did.
            return head + u"completed before the cancel: "_s + acceptCompletion(name, source, run);
        }
        QFile::remove(source);
        ++_receivesCancelled;
        return head + u"cancelled (%1)"_s.arg(run.uploadStatus);
    }
    if (run.uploadStatus == 200) {
        return head + acceptCompletion(name, source, run);
    }
    // Reached by the plain, chunked and pause variants, which ought to succeed. Without a 200 the
    // app has promised nothing, so this too is a note.
    ++_receivesUnexpected;
    _notes << u"step %1: %2 receive of %3 bytes answered %4 (exit %5)"_s.arg(index)
                  .arg(variant)
                  .arg(size)
                  .arg(run.uploadStatus)
                  .arg(run.exitCode);
    QFile::remove(source);
    return head + u"FAILED: answered %1"_s.arg(run.uploadStatus);
}

// Returns an empty object when the hand gives no answer. When the time runs out it returns the
// last state seen, which may still say that files are being sent.
QJsonObject SoakRun::waitForBatchEnd(int ms)
{
    QElapsedTimer waited;
    waited.start();
    QJsonObject queue;
    while (!waited.hasExpired(ms)) {
        queue = _app->hand(u"queue"_s);
        if (queue.isEmpty()) {
            return queue; // the app is gone
        }
        if (!queue.value(u"sending"_s).toBool() && !queue.value(u"waiting"_s).toBool()) {
            return queue;
        }
        QThread::msleep(100);
    }
    return queue;
}

QString SoakRun::checkQueue(const QJsonObject &queue)
{
    // The statuses are gathered per path so that a file listed twice can be told from one listed
    // once. A path that is not listed gives an empty list, hence 0 times in the report.
    QHash<QString, QStringList> rows;
    for (const QJsonValue &value : queue.value(u"files"_s).toArray()) {
        const QJsonObject file = value.toObject();
        rows[file.value(u"path"_s).toString()] << file.value(u"status"_s).toString();
    }
    int sent = 0;
    int waiting = 0;
    for (auto it = _queued.begin(); it != _queued.end();) {
        const QStringList &status = rows.value(it.key());
        if (status.size() != 1) {
            _losses << u"%1 was dropped for the phone and is listed %2 times"_s.arg(it.key()).arg(
                status.size());
            say(u"  LOSS: "_s + _losses.last());
            it = _queued.erase(it);
            continue;
        }
        // Not a loss: the file stays in _queued, and a later check settles it.
        if (status.first() != u"Sent"_s) {
            ++waiting;
            ++it;
            continue;
        }
        // The phone's copy is looked up by file name alone, so the names given to sent files must
        // be unique within the run.
        const QString copy = _options.work + u"/inbox/"_s + QFileInfo(it.key()).fileName();
        if (hashFile(copy) != it.value()) {
            _losses << u"%1 shows Sent, but the phone holds %2 bytes of other content"_s.arg(it.key()).arg(
                QFileInfo(copy).size());
            say(u"  LOSS: "_s + _losses.last());
        } else {
            ++_sendsDone;
            _bytesSent += QFileInfo(copy).size();
            ++sent;
        }
        // Both copies go whether or not they matched, so the folders do not grow, and the entry is
        // dropped so that the same file is not judged twice.
        QFile::remove(copy);
        QFile::remove(it.key());
        it = _queued.erase(it);
    }
    if (_queued.isEmpty() && !rows.isEmpty()) {
        _app->hand(u"clear"_s); // every file went: the user clears the list
    }
    return u"%1 sent, %2 waiting%3"_s.arg(sent).arg(waiting).arg(
        queue.value(u"error"_s).toString().isEmpty()
            ? QString()
            : u" (\"%1\")"_s.arg(queue.value(u"error"_s).toString()));
}

// Files left over from earlier steps are still in the app's list, so the check at the end may
// settle more files than this step dropped.
QString SoakRun::send(int index, const QString &variant)
{
    const int count = static_cast<int>(uniform(1, 3));
    QStringList paths;
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 size = randomSize();
        const QString path =
            _options.work + u"/desk/s%1-%2-%3.bin"_s.arg(index, 4, 10, QChar(u'0')).arg(_options.seed).arg(i);
        _queued.insert(path, makeFile(path, size));
        paths << path;
        bytes += size;
        ++_sendFiles;
    }
    const int ms = static_cast<int>(60000 + bytes / 500);
    // Tabs part the paths because the hand splits the argument at tabs; spaces in a path do no
    // harm.
    _app->hand(u"drop "_s + paths.join(u'\t'));
    _app->hand(u"send"_s);
    QString done = u"send %1 of %2 files, %3 bytes: "_s.arg(variant).arg(count).arg(bytes);
    if (variant != u"plain"_s) {
        // The wait is random so that the disturbance can come before, during or after a transfer.
        QThread::msleep(static_cast<unsigned long>(uniform(0, 600)));
        if (variant == u"pause"_s) {
            _app->hand(u"pause"_s);
        } else if (variant == u"cancel"_s) {
            _app->hand(u"cancel"_s);
        } else {
            done += restartPhone() + u", "_s;
        }
        // The batch must have come to rest before Send is pressed again, so that the press starts
        // or resumes it instead of meeting a transfer that is still stopping.
        const QJsonObject stopped = waitForBatchEnd(ms);
        done += u"%1 then "_s.arg(variant);
        Q_UNUSED(stopped);
        _app->hand(u"send"_s);
    }
    QJsonObject queue = waitForBatchEnd(ms);
    // A batch that stopped at a failure is sent again, as the user does: at most twice.
    for (int attempt = 0; attempt < 2 && !queue.isEmpty(); ++attempt) {
        // One file that is not Sent is enough for another try. An empty list has none and ends the
        // loop.
        bool open = false;
        for (const QJsonValue &value : queue.value(u"files"_s).toArray()) {
            open = open || value.toObject().value(u"status"_s).toString() != u"Sent"_s;
        }
        if (!open) {
            break;
        }
        _app->hand(u"send"_s);
        queue = waitForBatchEnd(ms);
    }
    if (queue.isEmpty()) {
        return done + u"the app did not answer"_s;
    }
    return done + checkQueue(queue);
}

// Opens 1 to 12 sessions one after another, leaves each in one of four states, and keeps about
// half of them open in _ftpHeld beyond this step. HTTP is asked while they are held, to see that
// they do not block the rest of the app.
QString SoakRun::ftp(int index)
{
    Q_UNUSED(index);
    const int count = static_cast<int>(uniform(1, 12));
    int greeted = 0;
    int held = 0;
    const auto lineFrom = [](QTcpSocket &socket) {
        QElapsedTimer waited;
        waited.start();
        // Waits up to 3 seconds but gives up once the server closes. A last line that came with
        // the close is still returned; otherwise the result is empty.
        while (!socket.canReadLine() && !waited.hasExpired(3000) &&
               socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(100);
        }
        return socket.canReadLine() ? socket.readLine() : QByteArray();
    };
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(kDesktopIp, AppUnderSoak::kFtpPort);
        if (!socket->waitForConnected(3000)) {
            continue;
        }
        ++_ftpSessions;
        if (!lineFrom(*socket).startsWith("220")) {
            continue;
        }
        ++greeted;
        switch (uniform(0, 3)) {
        case 1: // logged in, then left
            // Both commands go out in one write, and one reply line is read for each.
            socket->write("USER " + AppUnderSoak::kFtpUser.toUtf8() + "\r\nPASS " +
                          AppUnderSoak::kFtpPassword.toUtf8() + "\r\n");
            lineFrom(*socket);
            lineFrom(*socket);
            break;
        case 2: // a listing asked for and never read
            // Four commands but three replies: the answer to LIST stays unread, and the data
            // connection offered by PASV is never opened.
            socket->write("USER " + AppUnderSoak::kFtpUser.toUtf8() + "\r\nPASS " +
                          AppUnderSoak::kFtpPassword.toUtf8() + "\r\nPASV\r\nLIST\r\n");
            lineFrom(*socket);
            lineFrom(*socket);
            lineFrom(*socket);
            break;
        case 3: // a wrong password
            socket->write("USER " + AppUnderSoak::kFtpUser.toUtf8() + "\r\nPASS wrong\r\n");
            lineFrom(*socket);
            break;
        default: // connected and silent
            break;
        }
        if (uniform(0, 1) == 1) {
            _ftpHeld.push_back(std::move(socket));
            ++held;
        } else {
            socket->abort(); // gone without a QUIT
        }
    }
    _sinceFtp.start();
    // Asked before any of the held sessions are dropped below, since the question is whether HTTP
    // works beside them.
    const bool serves = _app->serves();
    if (!serves) {
        _notes << u"step %1: HTTP did not answer while %2 FTP sessions were held"_s.arg(index).arg(
            _ftpHeld.size());
    }
    QString text = u"ftp %1 sessions (%2 greeted), %3 held (%4 in all), HTTP %5"_s.arg(count)
                       .arg(greeted)
                       .arg(held)
                       .arg(_ftpHeld.size())
                       .arg(serves ? u"serves"_s : u"DOES NOT ANSWER"_s);
    // Above 30 the sessions are dropped for certain, otherwise one time in three. As a step adds
    // at most 12, no more than 42 are ever held at once.
    if (_ftpHeld.size() > 30 || uniform(0, 2) == 0) {
        for (auto &socket : _ftpHeld) {
            socket->abort();
        }
        _ftpHeld.clear();
        text += u", all dropped"_s;
    }
    return text;
}

// Starts a receive, a send or nothing, lets it run for a random moment, kills the app and starts
// it again. What the app had promised before the kill is then checked against the files.
QString SoakRun::killApp(int index)
{
    // Something in flight, or nothing, when the app is killed.
    const qint64 what = uniform(0, 2);
    std::unique_ptr<QProcess> phone;
    QString name;
    QString source;
    QString text;
    if (what == 0) {
        const qint64 size = randomSize();
        name = u"k%1-%2%3"_s.arg(index, 4, 10, QChar(u'0'))
                   .arg(_options.seed)
                   .arg(kEndings[static_cast<int>(uniform(0, kEndings.size() - 1))]);
        source = _options.work + u"/phone/"_s + name;
        makeFile(source, size);
        ++_receives;
        phone = startPhone(phoneSendArgs(source));
        text = u"kill during a receive of %1 bytes"_s.arg(size);
    } else if (what == 1) {
        const qint64 size = randomSize();
        const QString path =
            _options.work + u"/desk/k%1-%2.bin"_s.arg(index, 4, 10, QChar(u'0')).arg(_options.seed);
        _queued.insert(path, makeFile(path, size));
        ++_sendFiles;
        _app->hand(u"drop "_s + path);
        _app->hand(u"send"_s);
        text = u"kill during a send of %1 bytes"_s.arg(size);
    } else {
        text = u"kill while idle"_s;
    }
    QThread::msleep(static_cast<unsigned long>(uniform(0, 1500)));
    // What the queue showed last: a file shown Sent must be whole on the phone.
    const QJsonObject queue = _app->hand(u"queue"_s);
    observe();
    // The queue has to be read before this line, as it is gone with the process. The check comes
    // after it, when the app can send no more, and compares the files shown as Sent with the
    // phone's copies.
    _app->kill();
    ++_kills;
    if (!queue.isEmpty()) {
        checkQueue(queue);
    }
    // checkQueue() has removed the files it settled, so what is left had not been shown as Sent.
    // It is counted as forgotten, not lost, and must leave _queued, or the next check would miss
    // it in the new app's list.
    _sendsForgotten += static_cast<int>(_queued.size()); // the queue lives in memory only
    for (auto it = _queued.cbegin(); it != _queued.cend(); ++it) {
        QFile::remove(it.key());
    }
    _queued.clear();
    if (!restartApp(index)) {
        return text + u": the app did not start again"_s;
    }
    if (phone) {
        // This phone was started before the kill and may still be waiting on its broken upload.
        // Its output is read once it has ended or the minute is over.
        phone->waitForFinished(60000);
        const PhoneRun run = finishPhone(*phone);
        // With a 200 the file must have outlived the kill; acceptCompletion() looks for it on disk
        // and compares the bytes.
        if (run.uploadStatus == 200) {
            return text + u": answered saved before the kill; "_s + acceptCompletion(name, source, run);
        }
        // The phone offers the file again to the app that started again.
        const PhoneRun again =
            runPhone(phoneSendArgs(source), static_cast<int>(60000 + QFileInfo(source).size() / 500));
        if (again.uploadStatus == 200) {
            ++_receivesCancelled;
            return text + u": sent again, "_s + acceptCompletion(name, source, again);
        }
        // Unlike after a cut, there is no third offer here. The file was never reported as saved,
        // so its failure is a note.
        ++_receivesUnexpected;
        _notes << u"step %1: a file sent again after a kill answered %2"_s.arg(index).arg(again.uploadStatus);
        QFile::remove(source);
        return text + u": sent again, answered %1"_s.arg(again.uploadStatus);
    }
    return text;
}

} // namespace soak
