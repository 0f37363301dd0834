#pragma once

// A clock whose time moves only when the test says: `advance` moves it on, stopping at each timer
// that comes due on the way to run it at its own time, as the real timers would have done.
#include "core/utils/clock.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace testsupport {

class ManualClock : public kestrelink::Clock {
public:
    explicit ManualClock(QDateTime start) : _now(std::move(start)) {}

    QDateTime now() const override { return _now; }

    void callAfter(std::chrono::milliseconds delay, const QObject *context,
                   std::function<void()> action) override
    {
        _timers.push_back({_now.addMSecs(delay.count()), _next++, context, std::move(action)});
    }

    void advance(std::chrono::milliseconds by)
    {
        const QDateTime target = _now.addMSecs(by.count());
        for (int fired = 0; fired < 100000; ++fired) {
            auto due = _timers.end();
            for (auto it = _timers.begin(); it != _timers.end(); ++it) {
                if (it->due <= target && (due == _timers.end() || it->due < due->due ||
                                          (it->due == due->due && it->order < due->order))) {
                    due = it;
                }
            }
            if (due == _timers.end()) {
                break;
            }
            const Timer timer = std::move(*due);
            _timers.erase(due);
            _now = std::max(_now, timer.due);
            if (timer.context) {
                timer.action();
            }
        }
        _now = target;
    }

private:
    struct Timer {
        QDateTime due;
        quint64 order = 0;
        QPointer<const QObject> context;
        std::function<void()> action;
    };
    QDateTime _now;
    quint64 _next = 0;
    std::vector<Timer> _timers;
};

} // namespace testsupport
