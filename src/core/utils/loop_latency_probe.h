#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace kestrelink {

// For benchmarks: measures how late a 10 ms timer fires, which is how long the event loop was busy,
// and prints the worst lateness of each second under the "kestrelink.bench" category. Runs only
// when that category is enabled (QT_LOGGING_RULES="kestrelink.bench.info=true").
class LoopLatencyProbe : public QObject {
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 10;

    explicit LoopLatencyProbe(QObject *parent = nullptr);

    static bool isWanted();

    // The worst lateness since the probe started, in milliseconds.
    qint64 worstEver() const { return _worstEver; }

private:
    void tick();

    QTimer _timer;
    QElapsedTimer _clock;
    QElapsedTimer _window;
    qint64 _expected = 0;
    qint64 _worst = 0;
    qint64 _worstEver = 0;
};

} // namespace kestrelink
