// How the discovery responder and the event loop fare under a flood of probes. A thread sends
// discover probes (and junk) at the responder as fast as it can for a few seconds, while the event
// loop keeps a 10 ms timer and a well-behaved prober asks once every 100 ms.
// Usage (inside tests/support/sandbox isolated): bench_discovery_flood [SECONDS]
#include "features/discovery/services/discovery_responder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace kestrelink;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // One line per probe would measure the terminal, not the responder.
    QLoggingCategory::setFilterRules(QStringLiteral("kestrelink.*.debug=false"));
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    DiscoveryResponder responder(0);
    responder.start(
        QStringLiteral("bench-desktop"), QStringLiteral("windows"), [] { return QStringLiteral("Bench"); },
        [] { return QStringLiteral("127.0.0.1"); }, [] { return 5656; }, [] { return QString(); });
    const quint16 port = responder.boundPort();

    std::atomic<bool> flooding{true};
    std::atomic<long> sent{0};
    std::thread flooder([&] {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        const QByteArray probe = discovery::discoverProbe();
        const QByteArray junk(900, 'x');
        for (long i = 0; flooding; ++i) {
            if (socket.writeDatagram(i % 4 ? probe : junk, QHostAddress::LocalHost, port) > 0) {
                ++sent;
            }
            if (i % 256 == 0) {
                while (socket.hasPendingDatagrams()) {
                    socket.readDatagram(nullptr, 0);
                }
            }
        }
    });

    // The event loop's health: how late a 10 ms timer fires.
    std::vector<qint64> lateness;
    QElapsedTimer tickClock;
    tickClock.start();
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = tickClock.nsecsElapsed() / 1000;
        if (lastTick) {
            lateness.push_back(std::max<qint64>(0, now - lastTick - 10000));
        }
        lastTick = now;
    });
    ticker.start(10);

    // A well-behaved prober: one probe every 100 ms; the time to its answer.
    QUdpSocket prober;
    prober.bind(QHostAddress::LocalHost, 0);
    std::vector<qint64> answerUs;
    int asked = 0;
    QElapsedTimer askedAt;
    QObject::connect(&prober, &QUdpSocket::readyRead, [&] {
        while (prober.hasPendingDatagrams()) {
            prober.readDatagram(nullptr, 0);
            answerUs.push_back(askedAt.nsecsElapsed() / 1000);
        }
    });
    QTimer asker;
    QObject::connect(&asker, &QTimer::timeout, [&] {
        ++asked;
        askedAt.start();
        prober.writeDatagram(discovery::discoverProbe(), QHostAddress::LocalHost, port);
    });
    asker.start(100);

    QTimer::singleShot(seconds * 1000, &app, [&] {
        flooding = false;
        QCoreApplication::quit();
    });
    app.exec();
    flooder.join();

    const auto percentile = [](std::vector<qint64> values, double p) -> qint64 {
        if (values.empty()) {
            return -1;
        }
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1,
                               static_cast<size_t>(p * static_cast<double>(values.size())))];
    };
    std::printf("flood: %ld datagrams in %d s (%.0f/s), a quarter of them junk\n", sent.load(), seconds,
                static_cast<double>(sent.load()) / seconds);
    std::printf("10 ms timer lateness: median %lld us, p99 %lld us, max %lld us (%zu ticks)\n",
                static_cast<long long>(percentile(lateness, 0.5)),
                static_cast<long long>(percentile(lateness, 0.99)),
                static_cast<long long>(percentile(lateness, 1.0)), lateness.size());
    std::printf("regular prober: %zu of %d probes answered; answer time median %lld us, max %lld us\n",
                answerUs.size(), asked, static_cast<long long>(percentile(answerUs, 0.5)),
                static_cast<long long>(percentile(answerUs, 1.0)));
    return 0;
}
