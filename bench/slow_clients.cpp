// How long GET /api/v1/discover takes while many clients hold connections open doing nothing (half
// of them stuck in the middle of a header). Prints the figures; run inside a loopback-only namespace:
//   tests/support/sandbox isolated build/dev/bin/bench_slow_clients [IDLE] [REQUESTS]
#include "features/pairing/services/pairing_http_server.h"

#include <QCoreApplication>
#include <QCoroAbstractSocket>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kestrelink;

namespace {

QCoro::Task<double> timeOneDiscover(quint16 port)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    if (!co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                              QIODevice::ReadWrite, std::chrono::seconds(5))) {
        co_return -1.0;
    }
    socket.write("GET /api/v1/discover HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n\r\n{") || !answer.endsWith('}')) {
        if (!co_await qCoro(socket).waitForReadyRead(std::chrono::seconds(5))) {
            co_return -1.0;
        }
        answer += socket.readAll();
    }
    co_return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QCoro::Task<std::vector<double>> measure(quint16 port, int requests)
{
    std::vector<double> times;
    for (int i = 0; i < requests; ++i) {
        times.push_back(co_await timeOneDiscover(port));
    }
    co_return times;
}

void report(const char *label, std::vector<double> times)
{
    const auto failures = std::count(times.begin(), times.end(), -1.0);
    std::erase(times, -1.0);
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("%-32s all %zd requests failed\n", label, failures);
        return;
    }
    const auto at = [&](double q) {
        return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
    };
    std::printf("%-32s median %.2f ms, p95 %.2f ms, max %.2f ms (%zu requests, %zd failed)\n", label, at(0.5),
                at(0.95), times.back(), times.size(), failures);
}

QCoro::Task<int> run(int idleCount, int requests)
{
    PairingHttpServer server;
    PairingHttpHandlers handlers;
    handlers.discoverBody = [] {
        return Json{{"success", true}, {"role", "desktop"}};
    };
    co_await server.start(0, handlers);
    const auto port = static_cast<quint16>(*server.boundPort());

    report("discover, no other clients:", co_await measure(port, requests));

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < idleCount; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        if (!co_await qCoro(*socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                                   QIODevice::ReadWrite, std::chrono::seconds(5))) {
            std::printf("could not open idle connection %d\n", i);
            co_return 1;
        }
        if (i % 2 == 0) {
            socket->write("GET /slow HTTP/1.1\r\nHost: bench\r\n"); // a header that never ends
        }
        idle.push_back(std::move(socket));
    }
    char label[64];
    std::snprintf(label, sizeof label, "discover, %d idle clients:", idleCount);
    report(label, co_await measure(port, requests));
    co_return 0;
}

QCoro::Task<> runAndExit(int idleCount, int requests)
{
    const int code = co_await run(idleCount, requests);
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestrelink.*.debug=false"));
    const QStringList args = QCoreApplication::arguments();
    const int idleCount = args.size() > 1 ? args[1].toInt() : 200;
    const int requests = args.size() > 2 ? args[2].toInt() : 200;
    QTimer::singleShot(0, &app, [=] { runAndExit(idleCount, requests); });
    return QCoreApplication::exec();
}
