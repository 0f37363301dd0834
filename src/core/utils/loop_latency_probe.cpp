/*
 * Measures event loop stalls by comparing when a repeating timer fires with when it was due,
 * keeping the worst of the current window and of the whole run.
 */
#include "loop_latency_probe.h"

#include "logging.h"

namespace kestrelink {

LoopLatencyProbe::LoopLatencyProbe(QObject *parent) : QObject(parent)
{
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(kIntervalMs);
    connect(&_timer, &QTimer::timeout, this, &LoopLatencyProbe::tick);
    _clock.start();
    _window.start();
    _expected = kIntervalMs;
    _timer.start();
}

bool LoopLatencyProbe::isWanted()
{
    return lcBench().isInfoEnabled();
}

void LoopLatencyProbe::tick()
{
    const qint64 now = _clock.elapsed();
    _worst = std::max(_worst, now - _expected);
    _worstEver = std::max(_worstEver, _worst);
    // Due times count from the tick that came, so a stall is charged once: a tick due at 10 ms
    // that arrives at 35 is 25 late, and the next is due at 45.
    _expected = now + kIntervalMs;
    if (_window.elapsed() >= 1000) {
        qCInfo(lcBench, "event loop worst lateness %lld ms", static_cast<long long>(_worst));
        _worst = 0;
        _window.restart();
    }
}

} // namespace kestrelink
