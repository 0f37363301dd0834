/*
 * Decides when wrong passwords are answered, from a failure record for each address and one
 * ordered set of answer times shared by them all. A caller asks untilTurn() before it checks a
 * password, then reports the outcome to failed() or succeeded(). Old records are cleared out only
 * when a new failure comes in.
 */
#include "ftp_login_throttle.h"

#include <algorithm>

namespace kestrelink {

namespace {

std::chrono::milliseconds between(const QDateTime &from, const QDateTime &to)
{
    return std::chrono::milliseconds(std::max<qint64>(0, from.msecsTo(to)));
}

} // namespace

FtpLoginThrottle::FtpLoginThrottle(Policy policy, std::shared_ptr<Clock> clock)
    : _policy(policy), _clock(std::move(clock))
{
}

std::chrono::milliseconds FtpLoginThrottle::untilTurn(const QString &address) const
{
    const auto it = _addresses.constFind(address);
    if (it == _addresses.cend()) {
        return std::chrono::milliseconds::zero();
    }
    return between(_clock->now(), it->busyUntil);
}

std::chrono::milliseconds FtpLoginThrottle::failed(const QString &address)
{
    const QDateTime now = _clock->now();
    _forgetOld(now);
    Failures &failures = _addresses[address];
    failures.count = std::min(failures.count + 1, 30);
    failures.last = now;
    std::chrono::milliseconds delay = _policy.firstDelay;
    // With delays of 1 s and 30 s, failures one to six give 1, 2, 4, 8, 16 and 32 s, the last cut
    // to 30 s below.
    for (int i = 1; i < failures.count && delay < _policy.longestDelay; ++i) {
        delay *= 2;
    }
    delay = std::min(delay, std::max(_policy.longestDelay, _policy.firstDelay));
    qint64 answer = now.toMSecsSinceEpoch() + delay.count();
    if (_policy.failuresPerSecond > 0) {
        // The first moment at or after `answer` that keeps one spacing from every other answer.
        const qint64 spacing = 1000 / _policy.failuresPerSecond;
        std::erase_if(_answers, [&](qint64 at) { return at < now.toMSecsSinceEpoch() - spacing; });
        // At two a second the spacing is 500 ms. With answers at 1000 and 1500, a wanted 1200
        // moves to 1500, then to 2000, which is free.
        for (auto it = _answers.lower_bound(answer - spacing + 1);
             it != _answers.end() && *it < answer + spacing; ++it) {
            answer = *it + spacing;
        }
        _answers.insert(answer);
    }
    failures.busyUntil = QDateTime::fromMSecsSinceEpoch(answer, now.timeSpec());
    return between(now, failures.busyUntil);
}

void FtpLoginThrottle::succeeded(const QString &address)
{
    _addresses.remove(address);
}

void FtpLoginThrottle::_forgetOld(const QDateTime &now)
{
    const QDateTime horizon = now.addMSecs(-_policy.forgetAfter.count());
    _addresses.removeIf(
        [&](const auto &entry) { return entry.value().last < horizon && entry.value().busyUntil <= now; });
    // Runs before failed() adds its record, so stopping below the limit leaves room for one more.
    while (_addresses.size() >= kMaxAddresses) {
        auto oldest = _addresses.begin();
        for (auto it = _addresses.begin(); it != _addresses.end(); ++it) {
            if (it->last < oldest->last) {
                oldest = it;
            }
        }
        _addresses.erase(oldest);
    }
}

} // namespace kestrelink
