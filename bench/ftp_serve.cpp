// Runs the FTP server alone, for bench/ftp.sh: serves ROOT on PORT to USER with PASSWORD until killed.
// With QT_LOGGING_RULES="kestrelink.bench.info=true" it reports the event loop's worst lateness of
// each second. Run inside a loopback-only namespace:
//   tests/support/sandbox isolated build/release/bin/bench_ftp_serve PORT ROOT USER PASSWORD
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"
#include "core/utils/loop_latency_probe.h"
#include "features/connection/services/simple_ftp_server.h"

#include <QCoreApplication>

#include <cstdio>

using namespace kestrelink;

namespace {

QCoro::Task<> serve(SimpleFtpServer &server, QStringList arguments)
{
    try {
        co_await server.start(arguments[2], arguments[3], arguments[0].toInt(), arguments[1]);
        std::printf("listening on port %d\n", server.port().value_or(0));
        std::fflush(stdout);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "could not start: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: bench_ftp_serve PORT ROOT USER PASSWORD\n");
        return 2;
    }
    std::unique_ptr<LoopLatencyProbe> probe;
    if (LoopLatencyProbe::isWanted()) {
        probe = std::make_unique<LoopLatencyProbe>();
    }
    SimpleFtpServer server;
    runDetached(serve(server, arguments), lcBench(), "ftp server start");
    return app.exec();
}
