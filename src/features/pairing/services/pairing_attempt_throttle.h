#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>

namespace kestrelink {

// Slows pairing attempts that present a code or a token, so that nobody can try six-digit codes
// faster than a person types them, and nobody can keep the right code or token from working.
//
// Each client address pays for its own attempts: after a few that did not pair, its next attempt is
// checked only after a delay that doubles with each further one. While one of its attempts waits, or
// when the wait would be longer than a phone waits for an answer, its further attempts are answered
// at once as wrong, unchecked. Over all addresses together, attempts are checked at a bounded rate,
// from two pools: an address's first, undelayed attempts, and its later, delayed ones. A guesser
// soon draws on the second pool only, so the right secret from an address that has not been
// guessing is checked at once; only many new addresses within a minute can make it wait. A QR token
// (far too long to guess) is slowed for its own address alone and draws on neither shared rate, so
// that addresses guessing codes can never keep the QR code from working.
//
// It also decides when wrong codes renew the session: after several, but never before the code has
// been shown for a minute, so that a person can read it and type it.
class PairingAttemptThrottle {
public:
    struct Limits {
        // Attempts an address may make without delay (a person may mistype a few times).
        int freeAttempts = 3;
        // The delay after the free attempts, doubled after each further one, up to the maximum.
        std::chrono::milliseconds firstDelay{1000};
        std::chrono::milliseconds maxDelay{60000};
        // An attempt is held at most this long before it is checked (a phone gives up after about
        // ten seconds); one that would wait longer is answered at once.
        std::chrono::milliseconds maxWait{8000};
        // Attempts checked per minute over all addresses, and as many at once: an address's undelayed
        // attempts, and its delayed ones.
        int undelayedPerMinute = 12;
        int delayedPerMinute = 6;
        // An address whose last attempt is this old starts afresh.
        std::chrono::milliseconds forgetAfter{10 * 60 * 1000};
        // Addresses remembered at most; past it the oldest is forgotten.
        qsizetype maxAddresses = 4096;
        // Wrong codes after which the session is renewed, and how long a code is shown at least.
        int wrongCodesBeforeRenewal = 5;
        std::chrono::milliseconds minCodeLifetime{60000};
    };

    // What to do with an attempt: check it after `wait`, or answer it as wrong at once, unchecked.
    struct Admission {
        bool check = false;
        std::chrono::milliseconds wait{0};

        bool operator==(const Admission &) const = default;
    };

    PairingAttemptThrottle() : PairingAttemptThrottle(Limits{}) {}
    explicit PairingAttemptThrottle(Limits limits)
        : _limits(limits), _undelayed{limits.undelayedPerMinute, {}}, _delayed{limits.delayedPerMinute, {}}
    {
    }

    const Limits &limits() const { return _limits; }

    // What an attempt presents.
    enum class Secret { code, token };

    // An attempt from `address` arrives at `now`. An attempt admitted counts against its address as
    // one that did not pair until `paired` says otherwise.
    Admission admit(const QString &address, const QDateTime &now, Secret secret = Secret::code);
    // The attempt from `address` paired: the address starts afresh.
    void paired(const QString &address);

    // A wrong code was checked against the current session.
    void wrongCode() { ++_wrongCodes; }
    // Whether the session made at `sessionCreatedAt` is to be renewed at `now` for wrong codes.
    bool renewalDue(const QDateTime &sessionCreatedAt, const QDateTime &now) const;
    // A new session began (for whatever reason): its wrong codes start from zero.
    void sessionRenewed() { _wrongCodes = 0; }

    // Counts for the log and for measurements: attempts checked, and answered unchecked.
    qint64 checkedAttempts() const { return _checked; }
    qint64 refusedAttempts() const { return _refused; }
    qsizetype rememberedAddresses() const { return _addresses.size(); }

private:
    struct Address {
        // Attempts admitted since the address last paired, and when the last is (or was) checked.
        int attempts = 0;
        QDateTime checkAt;
    };
    // A rate over all addresses, as a generic cell rate: `next` is the theoretical time of the next
    // attempt; attempts are spaced a minute / perMinute apart, and a minute's worth may come at once.
    struct Pool {
        int perMinute = 1;
        QDateTime next;

        qint64 spacingMs() const;
        QDateTime earliest(const QDateTime &now) const;
        void take(const QDateTime &at);
    };

    std::chrono::milliseconds delayAfter(int attempts) const;
    void forgetOld(const QDateTime &now);

    Limits _limits;
    QHash<QString, Address> _addresses;
    Pool _undelayed;
    Pool _delayed;
    int _wrongCodes = 0;
    qint64 _checked = 0;
    qint64 _refused = 0;
};

} // namespace kestrelink
