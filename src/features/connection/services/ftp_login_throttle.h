#pragma once

#include "core/utils/clock.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <set>

namespace kestrelink {

// Slows down password guessing across all FTP sessions. Each client address waits for its own recent
// failures: its next password is not checked before the answer to its last wrong one is out, and that
// answer comes later with each failure (doubling up to a bound). Across all addresses, wrong passwords
// are answered at most `failuresPerSecond` a second, so that many addresses do not multiply the rate.
// A right password is never held back by other addresses' failures.
class FtpLoginThrottle {
public:
    struct Policy {
        // Before the answer to an address's first wrong password; doubles with each further one.
        std::chrono::milliseconds firstDelay{std::chrono::seconds(1)};
        std::chrono::milliseconds longestDelay{std::chrono::seconds(30)};
        // An address that has not failed for this long starts again from the first delay.
        std::chrono::milliseconds forgetAfter{std::chrono::minutes(10)};
        // Wrong passwords answered per second, all addresses together; 0 for no bound.
        int failuresPerSecond = 2;
    };
    // Addresses remembered at most; past it the one that failed longest ago is forgotten.
    static constexpr qsizetype kMaxAddresses = 1024;

    explicit FtpLoginThrottle(Policy policy, std::shared_ptr<Clock> clock = Clock::system());

    // How long `address` must still wait before its next password may be checked; zero when it may
    // be checked now.
    std::chrono::milliseconds untilTurn(const QString &address) const;
    // Records a wrong password from `address`, checked now; answers how long to wait before saying so.
    // Until then the address's next password waits.
    std::chrono::milliseconds failed(const QString &address);
    // A right password from `address`: its failures are forgotten.
    void succeeded(const QString &address);

    qsizetype addressCount() const { return _addresses.size(); }

private:
    struct Failures {
        int count = 0;
        QDateTime last;
        // The answer to the last wrong password goes out then; nothing more is checked before.
        QDateTime busyUntil;
    };

    void _forgetOld(const QDateTime &now);

    Policy _policy;
    std::shared_ptr<Clock> _clock;
    QHash<QString, Failures> _addresses;
    // When the wrong passwords still to be answered will be (ms since the epoch), at least
    // 1 / failuresPerSecond apart.
    std::set<qint64> _answers;
};

} // namespace kestrelink
