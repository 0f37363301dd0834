// One send of a file to a phone through the application's own send path: a pairing controller over
// a scratch support folder, paired with the phone at PHONE_IP, queues FILE and runs the send queue.
// Prints one line: seconds, CPU seconds, peak RSS growth in MiB, worst event-loop stall in ms.
//   bench_send FILE PHONE_IP [PHONE_ID]     (inside tests/support/sandbox lan; see bench/send.sh)
#include "core/platform/save_folder_service.h"
#include "core/utils/loop_latency_probe.h"
#include "features/pairing/pairing_controller.h"
#include "features/transfer/services/received_files_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

#include "../tools/event_loop_wait.h"

using namespace kestrelink;
using namespace Qt::StringLiterals;

namespace {

// The key must include its colon, because the number is taken from the text right after it: for
// "VmRSS:" the line "VmRSS:   51200 kB" leaves "51200 kB", and the first word gives 51200. An
// unreadable file or a key that no line starts with gives 0.
qint64 statusKiB(const char *key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

// User and system time of the whole process, all its threads included, so only the difference of
// two calls measures a piece of work. The microsecond parts may add up to more than a second
// without a carry: 2 s + 1 s and 700000 us + 500000 us give 4.2.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_send FILE PHONE_IP [PHONE_ID]\n");
        return 2;
    }
    const QString source = args[1];
    const QString phoneIp = args[2];
    const QString phoneId = args.value(3, u"phone-peer-0001"_s);

    // Declared before the services and the controller, so that the folder is removed only after
    // they are gone.
    QTemporaryDir support;
    QFile phone(QDir(support.path()).filePath(u"connected_phone.json"_s));
    if (!phone.open(QIODevice::WriteOnly)) {
        return 2;
    }
    phone.write(
        u"{\"deviceId\":\"%1\",\"name\":\"Bench Phone\",\"platform\":\"android\",\"ipAddress\":\"%2\","
        u"\"port\":5656}"_s.arg(phoneId, phoneIp)
            .toUtf8());
    phone.close();
    QFile settings(QDir(support.path()).filePath(u"connection_settings.json"_s));
    if (!settings.open(QIODevice::WriteOnly)) {
        return 2;
    }
    settings.write(R"({"preferredPort":0,"discoveryVisible":false})");
    settings.close();

    const QString folder = support.path();
    PairingController::Environment environment;
    environment.supportDirectory = [folder] {
        return folder;
    };
    SaveFolderService saveFolder([folder]() -> QCoro::Task<std::optional<QString>> { co_return folder; });
    ReceivedFilesStore received(saveFolder, [folder] { return folder; });
    PairingController controller(received, saveFolder, environment);
    tooling::finish(controller.start());
    controller.addPhoneSendFiles({source});
    // One file was queued, so any other count means it was not taken. This ends with 2, like bad
    // usage; a send that fails later ends with 1.
    if (controller.sending().files().size() != 1) {
        std::fprintf(stderr, "bench_send: cannot read %s\n", qPrintable(source));
        return 2;
    }

    tooling::wait(300);
    const qint64 idleKiB = statusKiB("VmRSS:");
    // Without this reset VmHWM would still hold the peak of the start-up, and the growth printed
    // below would include it.
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5"); // the peak count starts again here
        clearRefs.close();
    }
    // Made only now, so that its worst stall leaves out the set-up above.
    LoopLatencyProbe probe;
    const double cpu0 = cpuSeconds();
    QElapsedTimer elapsed;
    elapsed.start();
    bool done = false;
    // The controller and the flag are passed as parameters, not captured: the lambda object is
    // gone after this statement, while the coroutine is still suspended and goes on from the event
    // loop.
    auto run = [](PairingController &pairing, bool &finished) -> QCoro::Task<> {
        co_await pairing.sendQueuedFilesToPhone();
        finished = true;
    }(controller, done);
    // At most ten minutes.
    for (int i = 0; i < 60000 && !done; ++i) {
        tooling::wait(10);
    }
    const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    const qint64 peakKiB = statusKiB("VmHWM:");
    const auto &file = controller.sending().files().first();
    // The flag only tells that the coroutine came back; the file's phase tells whether the phone
    // got it.
    if (!done || file.phase() != PhoneOutgoingPhase::complete) {
        std::fprintf(stderr, "bench_send: not sent (%s)\n",
                     qPrintable(controller.sending().error().value_or(phoneOutgoingPhaseName(file.phase()))));
        return 1;
    }
    // Growth is the peak less the idle size: 61440 KiB over 51200 KiB prints as 10.0 MiB.
    std::printf("%.3f %.3f %.1f %lld\n", seconds, cpu, static_cast<double>(peakKiB - idleKiB) / 1024.0,
                static_cast<long long>(probe.worstEver()));
    controller.dispose();
    return 0;
}
