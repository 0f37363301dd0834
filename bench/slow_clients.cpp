// How long GET /api/v1/discover takes for a well-behaved client while many others hold connections
// open: idle ones (half of them stuck in the middle of a header), then slow-body attackers (a JSON
// route's header with Content-Length 8000, then one body byte every few seconds), first all from one
// address, then spread over 50. Prints the figures; run inside a loopback-only namespace:
//   tests/support/sandbox isolated build/dev/bin/bench_slow_clients [IDLE] [REQUESTS] [SLOW]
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

#include <sys/resource.h>

using namespace kestrelink;

namespace {

// The well-behaved client's own address, apart from every attacker's.
const QHostAddress kGoodClient(QStringLiteral("127.0.0.200"));

// Milliseconds from before the connection is opened until the whole answer is in, so a slow accept
// counts too. A failed connection, or five seconds without new data, gives -1.0, which report()
// counts as a failure.
QCoro::Task<double> timeOneDiscover(quint16 port)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    // Bound before connecting, so that the server sees this client under an address that none of
    // the other clients uses. Port 0 lets the system choose a free one.
    socket.bind(kGoodClient, 0);
    if (!co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                              QIODevice::ReadWrite, std::chrono::seconds(5))) {
        co_return -1.0;
    }
    socket.write("GET /api/v1/discover HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // The answer counts as whole once a brace follows the blank line and another ends the data.
    // This relies on the flat object that discoverBody returns in run(): with a nested object, a
    // read that ended at an inner brace would stop the clock too early.
    while (!answer.contains("\r\n\r\n{") || !answer.endsWith('}')) {
        if (!co_await qCoro(socket).waitForReadyRead(std::chrono::seconds(5))) {
            co_return -1.0;
        }
        answer += socket.readAll();
    }
    co_return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The requests run one after another, so they never compete with each other and only the other
// clients' load shows in the times.
QCoro::Task<std::vector<double>> measure(quint16 port, int requests)
{
    std::vector<double> times;
    for (int i = 0; i < requests; ++i) {
        times.push_back(co_await timeOneDiscover(port));
    }
    co_return times;
}

// Takes its own copy of the times, since it removes the failures and sorts the rest.
void report(const char *label, std::vector<double> times)
{
    // Comparing doubles exactly works here: -1.0 is returned as it stands, and a measured time is
    // not negative.
    const auto failures = std::count(times.begin(), times.end(), -1.0);
    std::erase(times, -1.0);
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("%-32s all %zd requests failed\n", label, failures);
        return;
    }
    // Rounds down to an existing entry: with 200 times, 0.95 * 199 = 189.05 picks index 189. It
    // needs at least one time, hence the return above.
    const auto at = [&](double q) {
        return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
    };
    std::printf("%-40s median %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms (%zu requests, %zd failed)\n",
                label, at(0.5), at(0.95), at(0.99), times.back(), times.size(), failures);
}

// Measures the same server three ways: alone, beside idle clients, and beside slow bodies from one
// address and then from 50. Returns the process's exit code, 1 if an idle connection could not be
// opened.
QCoro::Task<int> run(int idleCount, int requests, int slowCount)
{
    PairingHttpServer server;
    PairingHttpHandlers handlers;
    handlers.discoverBody = [] {
        return Json{{"success", true}, {"role", "desktop"}};
    };
    // Port 0 leaves the choice to the system, so the real port can be read only once the start has
    // finished.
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
    char label[96];
    std::snprintf(label, sizeof label, "discover, %d idle clients:", idleCount);
    report(label, co_await measure(port, requests));
    // Destroying the sockets closes them, so the idle clients do not weigh on the next
    // measurements.
    idle.clear();

    for (const int addresses : {1, 50}) {
        // Slow-body attackers: each holds a JSON route's body open with a byte now and then.
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        int refused = 0;
        for (int i = 0; i < slowCount; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(1 + i % addresses)), 0);
            if (!co_await qCoro(*socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                                       QIODevice::ReadWrite, std::chrono::seconds(5))) {
                // Unlike an idle client, a slow one that cannot connect does not end the run; it
                // is counted and shown in the last line.
                ++refused;
                continue;
            }
            // The brace is the first of the 8000 bytes promised. At one byte every two seconds the
            // other 7999 would take over four hours, so the body stays unfinished while the
            // requests are timed.
            socket->write("POST /api/v1/pair HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\n"
                          "Content-Length: 8000\r\n\r\n{");
            slow.push_back(std::move(socket));
        }
        // Fires while measure() is suspended, as both share the event loop. Declared after the
        // sockets it refers to, so it is destroyed before them.
        QTimer dribble;
        QObject::connect(&dribble, &QTimer::timeout, [&slow] {
            for (auto &socket : slow) {
                if (socket->state() == QAbstractSocket::ConnectedState) {
                    socket->write(" ");
                }
            }
        });
        dribble.start(2000);
        std::snprintf(label, sizeof label, "discover, %d slow bodies from %d address%s:", slowCount,
                      addresses, addresses == 1 ? "" : "es");
        report(label, co_await measure(port, requests));
        // Counted after the measurement, so connections that the server closed meanwhile are left
        // out.
        const auto open = std::count_if(slow.begin(), slow.end(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
        std::printf("%-40s %zd of %d still open at the end, %d not connected\n", "", open, slowCount,
                    refused);
    }
    co_return 0;
}

QCoro::Task<> runAndExit(int idleCount, int requests, int slowCount)
{
    const int code = co_await run(idleCount, requests, slowCount);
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
    const int slowCount = args.size() > 3 ? args[3].toInt() : 1000;
    // Thousands of sockets on both ends live in this one process.
    rlimit files{};
    // A process may raise its soft limit up to the hard one without privileges. 1000 slow clients
    // need about 2000 descriptors, one for each end, which is more than a common soft limit of
    // 1024.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // Started from inside the event loop, because QCoreApplication::exit() has no effect before
    // exec() runs.
    QTimer::singleShot(0, &app, [=] { runAndExit(idleCount, requests, slowCount); });
    return QCoreApplication::exec();
}
