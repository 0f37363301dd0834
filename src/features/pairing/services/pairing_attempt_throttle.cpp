/*
 * Decides whether a pairing attempt is checked and after what wait. `admit` combines the address's
 * own delay with a shared pool's earliest time, and books the attempt only if the wait is
 * acceptable. The caller passes in the time and must report a success through `paired`, or the
 * address keeps paying. Wrong codes are counted apart and matter only to `renewalDue`.
 */
#include "pairing_attempt_throttle.h"

#include <algorithm>

namespace kestrelink {

namespace {
constexpr std::chrono::milliseconds kMinute{60000};
}

// With the default limits, 3 attempts give 1 s, 4 give 2 s, and 9 would give 64 s but are capped
// at 60 s.
std::chrono::milliseconds PairingAttemptThrottle::delayAfter(int attempts) const
{
    const int beyond = attempts - _limits.freeAttempts;
    if (beyond < 0) {
        return std::chrono::milliseconds::zero();
    }
    // Doubling past 2^20 only overflows; the maximum has long been reached by then.
    const std::chrono::milliseconds delay = _limits.firstDelay * (qint64(1) << std::min(beyond, 20));
    return std::min(delay, _limits.maxDelay);
}

qint64 PairingAttemptThrottle::Pool::spacingMs() const
{
    return kMinute.count() / std::max(1, perMinute);
}

// At 12 per minute the spacing is 5 s. Twelve attempts at once move `next` to 60 s ahead, and
// taking off 55 s lets the thirteenth in after 5 s.
QDateTime PairingAttemptThrottle::Pool::earliest(const QDateTime &now) const
{
    if (!next.isValid()) {
        return now;
    }
    return std::max(now, next.addMSecs(-(kMinute.count() - spacingMs())));
}

void PairingAttemptThrottle::Pool::take(const QDateTime &at)
{
    next = (next.isValid() ? std::max(next, at) : at).addMSecs(spacingMs());
}

void PairingAttemptThrottle::forgetOld(const QDateTime &now)
{
    _addresses.removeIf(
        [&](const auto &entry) { return entry.value().checkAt.msecsTo(now) > _limits.forgetAfter.count(); });
    while (_addresses.size() >= _limits.maxAddresses && !_addresses.isEmpty()) {
        // The one whose last attempt is oldest (and so not waiting, unless all are).
        auto oldest = _addresses.begin();
        for (auto it = _addresses.begin(); it != _addresses.end(); ++it) {
            if (it->checkAt < oldest->checkAt) {
                oldest = it;
            }
        }
        _addresses.erase(oldest);
    }
}

PairingAttemptThrottle::Admission PairingAttemptThrottle::admit(const QString &address, const QDateTime &now,
                                                                Secret secret)
{
    auto found = _addresses.find(address);
    if (found == _addresses.end()) {
        forgetOld(now);
        found = _addresses.insert(address, Address{});
    } else if (found->checkAt.msecsTo(now) > _limits.forgetAfter.count()) {
        *found = Address{};
    }
    Address &entry = *found;
    // One attempt of an address waits at a time; the others would only queue up behind it.
    if (entry.checkAt.isValid() && now < entry.checkAt) {
        ++_refused;
        return {};
    }
    QDateTime checkAt = now;
    if (entry.attempts > 0) {
        // The delay runs from the last check, so time already passed counts towards it.
        checkAt = std::max(checkAt, entry.checkAt.addMSecs(delayAfter(entry.attempts).count()));
    }
    Pool *pool = secret == Secret::token                 ? nullptr
                 : entry.attempts < _limits.freeAttempts ? &_undelayed
                                                         : &_delayed;
    if (pool) {
        checkAt = std::max(checkAt, pool->earliest(now));
    }
    const std::chrono::milliseconds wait(now.msecsTo(checkAt));
    if (wait > _limits.maxWait) {
        ++_refused;
        // An address refused on its first attempt leaves no entry behind, so it takes no room in
        // the table.
        if (entry.attempts == 0 && !entry.checkAt.isValid()) {
            _addresses.erase(found);
        }
        return {};
    }
    if (pool) {
        pool->take(checkAt);
    }
    ++entry.attempts;
    entry.checkAt = checkAt;
    ++_checked;
    return {true, wait};
}

void PairingAttemptThrottle::paired(const QString &address)
{
    _addresses.remove(address);
}

bool PairingAttemptThrottle::renewalDue(const QDateTime &sessionCreatedAt, const QDateTime &now) const
{
    return _wrongCodes >= _limits.wrongCodesBeforeRenewal &&
           sessionCreatedAt.msecsTo(now) >= _limits.minCodeLifetime.count();
}

} // namespace kestrelink
