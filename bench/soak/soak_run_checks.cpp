/*
 * Drives the run from start to exit code and judges the app after each step from outside, by its
 * files on disk and its resource figures. The run loop takes a step, then compares the state
 * files, the completed uploads and the save folder with what the run itself remembers. The checks
 * share two records: the completed files, where a retired entry is no longer expected on disk, and
 * the lives, whose last entry gathers the figures of the current process. A life must therefore
 * exist before the first step, and a restart has to open a new one. The closing part compares each
 * life's start with its end and prints the summary.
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

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace soak {

using namespace detail;

// --- checks -------------------------------------------------------------------------------------

bool SoakRun::restartApp(int index)
{
    // The old process is ended first, even if it has already stopped by itself, so that two never
    // share the same folders.
    _app->kill();
    if (!_app->start(60000)) {
        loss(index, u"the app did not start again"_s);
        return false;
    }
    // A new process starts from its own level, so its samples must not be mixed with those of the
    // one before. The life is added only once the start has succeeded.
    _lives.push_back(Life{index, 0, {}, {}});
    return true;
}

void SoakRun::checkStateFiles(int index)
{
    const QDir support(_app->supportDir());
    for (const QString &name : support.entryList({u"*.json"_s}, QDir::Files)) {
        QFile file(support.filePath(name));
        // A file that cannot be opened, for instance because it was replaced or removed after the
        // listing, is passed over and not counted as a loss.
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        // The checks on content come only after a clean parse, so one file adds at most one loss
        // per call. An empty file counts as one that does not parse.
        if (error.error != QJsonParseError::NoError) {
            loss(index, u"%1 does not parse: %2"_s.arg(name, error.errorString()));
        } else if (name == u"received_files.json"_s && !document.isArray()) {
            loss(index, u"received_files.json is not a list"_s);
        } else if (name == u"connected_phone.json"_s &&
                   document.object().value(u"deviceId"_s).toString() != AppUnderSoak::kPhoneId) {
            loss(index, u"the paired phone was forgotten"_s);
        }
    }
}

void SoakRun::checkCompleted(int index, bool rehash)
{
    std::vector<const Completed *> listed;
    // Newest first, so that the window below fills with the latest files. Older ones are still
    // checked on disk, but no longer have to appear in the app's list.
    for (auto it = _completed.crbegin(); it != _completed.crend(); ++it) {
        if (it->retired) {
            continue;
        }
        // The cheap tests come first: the content is read and hashed only when the size is right
        // and the caller asks for it.
        if (!QFileInfo(it->path).isFile() || QFileInfo(it->path).size() != it->size ||
            (rehash && hashFile(it->path) != it->hash)) {
            loss(index, u"%1, told saved at %2, is gone or changed"_s.arg(it->name, it->path));
            // Retiring the entry reports the loss once and not again after every later step. It
            // also takes the path out of the known files, so whatever still lies there is swept up
            // as a leftover.
            const_cast<Completed &>(*it).retired = true;
            continue;
        }
        if (listed.size() < static_cast<size_t>(kListedWindow)) {
            listed.push_back(&*it);
        }
    }
    // The list is written after the answer: give it a moment.
    QStringList wrong;
    QElapsedTimer waited;
    waited.start();
    // Each try reads the list afresh and only the faults of the last try count. A list that cannot
    // be read or parsed gives no counts, so every expected file is wrong and the loop tries again,
    // for about ten seconds at most.
    do {
        wrong.clear();
        QFile file(_app->supportDir() + u"/received_files.json"_s);
        QHash<QString, int> counts;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
                ++counts[value.toObject().value(u"savedPath"_s).toString()];
            }
        }
        for (const Completed *done : listed) {
            // Exactly one entry is right: 0 means the file is missing from the list, 2 that it was
            // entered twice.
            if (counts.value(done->path) != 1) {
                wrong << u"%1 listed %2 times"_s.arg(QFileInfo(done->path).fileName())
                             .arg(counts.value(done->path));
            }
        }
        if (!wrong.isEmpty()) {
            QThread::msleep(200);
        }
    } while (!wrong.isEmpty() && !waited.hasExpired(10000));
    for (const QString &what : wrong) {
        loss(index, what + u" in the received files list"_s);
    }
}

void SoakRun::sweepLeftovers(int index, bool afterRestart)
{
    QSet<QString> known;
    for (const Completed &done : _completed) {
        if (!done.retired) {
            known.insert(done.path);
        }
    }
    // A cancelled or failed upload removes its file: give the app a moment to do so.
    QStringList unknown;
    QElapsedTimer waited;
    waited.start();
    do {
        unknown.clear();
        // Hidden files are included, so a partial file under a dot name is found too. Paths are
        // compared as text, so a completed file must be recorded in the same absolute form.
        for (const QFileInfo &info : QDir(_app->saveDir()).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (!known.contains(info.absoluteFilePath()) && info.absoluteFilePath() != _filler) {
                unknown << info.absoluteFilePath();
            }
        }
        // After a restart one pass is enough: the process that was receiving is gone, and what it
        // left is expected.
        if (!unknown.isEmpty() && !afterRestart) {
            QThread::msleep(200);
        }
    } while (!unknown.isEmpty() && !afterRestart && !waited.hasExpired(3000));
    QSet<QString> listed;
    QFile list(_app->supportDir() + u"/received_files.json"_s);
    if (list.open(QIODevice::ReadOnly)) {
        for (const QJsonValue &value : QJsonDocument::fromJson(list.readAll()).array()) {
            listed.insert(value.toObject().value(u"savedPath"_s).toString());
        }
    }
    for (const QString &path : unknown) {
        // This test comes before the one for a restart, so a file that was saved whole just before
        // a kill is not counted as a partial one.
        if (listed.contains(path)) {
            ++_unheard; // saved whole and listed, but the phone died before it read the answer
        } else if (afterRestart) {
            ++_leftovers; // the partial file of a transfer that a kill ended, as documented
        } else {
            ++_orphans;
            _notes << u"step %1: left in the save folder and not listed: %2 (%3 bytes)"_s.arg(index)
                          .arg(QFileInfo(path).fileName())
                          .arg(QFileInfo(path).size());
        }
        // Removing the file also keeps the next step from counting it again.
        QFile::remove(path); // the user tidies up
    }
}

void SoakRun::retireOld()
{
    int live = 0;
    for (const Completed &done : _completed) {
        live += done.retired ? 0 : 1;
    }
    for (Completed &done : _completed) {
        if (done.retired) {
            continue;
        }
        // Files go oldest first until both conditions hold, and the free space is measured anew
        // after each removal. On a file system of 64 MiB, removal goes on until more than 32 MiB
        // are free, even when few files are live.
        if (live <= kListedWindow / 2 && freeBytes() > _options.saveFsBytes / 2) {
            break;
        }
        // The mark is what keeps checkCompleted from reporting this deletion as a loss.
        done.retired = true; // the user deletes it in the file manager
        QFile::remove(done.path);
        --live;
    }
}

namespace {
// Each figure is minimised on its own, so the result may mix samples: 100 KiB with 20 descriptors
// and 90 KiB with 22 give 90 KiB with 20. The peak RSS is simply that of the first sample. An
// empty range gives default values.
AppUnderSoak::Resources least(std::vector<AppUnderSoak::Resources>::const_iterator from,
                              std::vector<AppUnderSoak::Resources>::const_iterator to)
{
    AppUnderSoak::Resources result = from == to ? AppUnderSoak::Resources{} : *from;
    for (auto it = from; it != to; ++it) {
        result.rssKiB = std::min(result.rssKiB, it->rssKiB);
        result.fds = std::min(result.fds, it->fds);
        result.threads = std::min(result.threads, it->threads);
    }
    return result;
}
} // namespace

AppUnderSoak::Resources SoakRun::Life::first() const
{
    // With fewer than three samples it takes those there are, which keeps the iterator within the
    // vector.
    return least(quiet.cbegin(), quiet.cbegin() + std::min<qsizetype>(3, std::ssize(quiet)));
}

AppUnderSoak::Resources SoakRun::Life::last() const
{
    return least(quiet.cend() - std::min<qsizetype>(3, std::ssize(quiet)), quiet.cend());
}

void SoakRun::sample(int index)
{
    Q_UNUSED(index);
    // Held or recently abandoned FTP sessions still cost the app descriptors, which would raise
    // the level without being a leak. The timer is invalid until it is first started, and then
    // does not hold a sample back.
    if (!_ftpHeld.empty() || _lives.empty() || (_sinceFtp.isValid() && !_sinceFtp.hasExpired(kFtpSettleMs))) {
        return;
    }
    const AppUnderSoak::Resources now = _app->resources();
    // No descriptors at all is taken as a failed reading; kept, it would pull the least value down
    // to zero.
    if (now.fds == 0) {
        return;
    }
    _lives.back().quiet.push_back(now);
}

void SoakRun::observe()
{
    const AppUnderSoak::Resources now = _app->resources();
    if (_lives.empty() || now.fds == 0) {
        return;
    }
    Life &life = _lives.back();
    life.peak.rssKiB = std::max(life.peak.rssKiB, now.rssKiB);
    life.peak.peakRssKiB = std::max(life.peak.peakRssKiB, now.peakRssKiB);
    life.peak.fds = std::max(life.peak.fds, now.fds);
    life.peak.threads = std::max(life.peak.threads, now.threads);
}

void SoakRun::checkAfterStep(int index, bool afterRestart)
{
    // The restart comes before the checks, so they run against a live app, and the flag makes them
    // hash every file and expect partial ones. The step then counts towards the new life.
    if (!_app->running()) {
        loss(index, u"the app ended by itself (%1)"_s.arg(_app->exitText()));
        restartApp(index);
        afterRestart = true;
    }
    checkStateFiles(index);
    checkCompleted(index, afterRestart);
    // Leftovers go before retireOld measures the free space, so that they do not cost completed
    // files their place.
    sweepLeftovers(index, afterRestart);
    retireOld();
    ++_lives.back().steps;
    observe();
    sample(index);
}

// Answers 2 when the phone peer or the app does not start at the outset, 1 for any loss or leak,
// and 0 otherwise.
int SoakRun::run()
{
    say(u"soak: seed %1, %2 steps, files up to %3 MiB, save folder's file system %4 MiB"_s.arg(_options.seed)
            .arg(_options.steps)
            .arg(mib(_options.maxBytes))
            .arg(mib(_options.saveFsBytes)));
    if (!startPhoneServer()) {
        say(u"soak: the phone peer did not start"_s);
        return 2;
    }
    if (!_app->start(60000)) {
        say(u"soak: the app did not start (log: %1/app.log)"_s.arg(_options.work));
        return 2;
    }
    _lives.push_back(Life{0, 0, {}, {}});
    QThread::msleep(1000);
    // This sample is the level before any step and belongs to index 0; the steps count from 1.
    sample(0);
    QElapsedTimer clock;
    clock.start();
    for (int index = 1; index <= _options.steps; ++index) {
        // A step answers only a text, so a rise in the kill count is how the loop learns that the
        // app was restarted on purpose.
        const int killsBefore = _kills;
        const QString text = step(index);
        checkAfterStep(index, _kills != killsBefore);
        const AppUnderSoak::Resources now = _app->resources();
        say(u"step %1 %2s  %3  [%4]"_s.arg(index, 4)
                .arg(clock.elapsed() / 1000, 5)
                .arg(text, resourcesText(now)));
    }
    for (auto &socket : _ftpHeld) {
        socket->abort();
    }
    // Emptying the list lets the last sample through, provided the settling time since the latest
    // FTP session has also passed.
    _ftpHeld.clear();
    // Let the app settle: idle FTP sessions closed, workers back in their pool.
    QThread::msleep(3000);
    _app->hand(u"queue"_s);
    sample(_options.steps + 1);
    checkStateFiles(_options.steps + 1);
    // Every file still live is hashed once more, as most steps compare only sizes.
    checkCompleted(_options.steps + 1, true);

    int leaks = 0;
    say(u"\nlives of the app (step it began, steps; level at its start -> at its end, each the least of three samples taken while nothing was in flight; the most after any step, and the peak RSS of the process):"_s);
    for (const Life &life : _lives) {
        if (life.quiet.empty()) {
            continue;
        }
        // Six samples keep the first three and the last three apart; with four, two of them would
        // count on both sides and hide growth.
        const bool judged = life.steps >= kLeakLifeSteps && life.quiet.size() >= 6;
        QStringList faults;
        if (judged && life.last().fds > life.first().fds + kFdSlack) {
            faults << u"descriptors"_s;
        }
        if (judged && life.last().threads > life.first().threads + kThreadSlack) {
            faults << u"threads"_s;
        }
        // The limit is twice the starting level plus 128 MiB, in KiB: a life that starts at 100
        // MiB may end at up to 328 MiB.
        if (judged && life.last().rssKiB > 2 * life.first().rssKiB + (128 << 10)) {
            faults << u"memory"_s;
        }
        // Each kind of resource counts separately, so one life can add up to three.
        leaks += static_cast<int>(faults.size());
        say(u"  from %1, %2 steps: %3 -> %4; most %5, peak RSS %7 MiB%6"_s.arg(life.start)
                .arg(life.steps)
                .arg(resourcesText(life.first()), resourcesText(life.last()), resourcesText(life.peak),
                     faults.isEmpty() ? QString() : u"  NOT BACK TO ITS LEVEL: "_s + faults.join(u", "_s))
                .arg(mib(life.peak.peakRssKiB * 1024)));
    }
    say(u"\nsummary: seed %1, %2 steps in %3 s, %4 starts of the app, %5 SIGKILLs, %6 phone restarts"_s
            .arg(_options.seed)
            .arg(_options.steps)
            .arg(clock.elapsed() / 1000)
            .arg(_app->starts())
            .arg(_kills)
            .arg(_phoneRestarts));
    say(u"  receives: %1 offered, %2 completed (%3 MiB, each byte-exact), %4 cancelled or cut, %5 refused or "
        u"failed as meant (%6 on a full disk), %7 failed unexpectedly"_s.arg(_receives)
            .arg(_receivesDone)
            .arg(mib(_bytesReceived))
            .arg(_receivesCancelled)
            .arg(_receivesFailed)
            .arg(_diskFull)
            .arg(_receivesUnexpected));
    say(u"  sends: %1 files dropped, %2 sent and byte-exact on the phone (%3 MiB), %4 forgotten by a kill "
        u"(the queue lives in memory)"_s.arg(_sendFiles)
            .arg(_sendsDone)
            .arg(mib(_bytesSent))
            .arg(_sendsForgotten));
    say(u"  ftp: %1 sessions opened and abandoned; save folder: %2 partial files left by kills, %3 files "
        u"left "
        u"otherwise"_s.arg(_ftpSessions)
            .arg(_leftovers)
            .arg(_orphans));
    for (const QString &note : _notes) {
        say(u"  note: "_s + note);
    }
    say(u"  lost: %1; resources not back to their level: %2"_s.arg(_losses.size()).arg(leaks));
    for (const QString &what : _losses) {
        say(u"  LOST: "_s + what);
    }
    // Orphans and notes are printed but do not change the exit code.
    return _losses.isEmpty() && leaks == 0 ? 0 : 1;
}

} // namespace soak
