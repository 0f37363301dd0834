/*
 * Holds the current session and decides when it gives way: a one-second tick replaces it once
 * expired, wrong codes can bring its replacement forward, and the phone's `paired` signal ends it.
 * An attempt is to pass awaitTurn() first, which may hold it back, and then complete(), which
 * checks it against whatever session is current by then. Both work on the throttle in `_attempts`,
 * which also hears of new sessions. The phone object supplies the identity, and without one no
 * session is made.
 */
#include "code_pairing.h"

#include "core/security/secure_random.h"
#include "core/utils/formatters.h"
#include "core/utils/logging.h"

#include <QPointer>

namespace kestrelink {

using namespace Qt::StringLiterals;

CodePairing::CodePairing(PairedPhone &phone, std::shared_ptr<Clock> clock,
                         PairingAttemptThrottle::Limits limits, QObject *parent)
    : QObject(parent), _phone(phone), _clock(std::move(clock)), _attempts(limits)
{
    // A pairing by any way ends the session whose code or token it used.
    connect(&_phone, &PairedPhone::paired, this, &CodePairing::endSession);
}

// --- the ticker -----------------------------------------------------------------------------------

void CodePairing::startTicker()
{
    if (!_ticking) {
        _ticking = true;
        scheduleTick();
    }
}

void CodePairing::scheduleTick()
{
    // Each call is a one-shot that books the next after its tick. stop() only clears the flag; a
    // pending call that finds it false does nothing and books no other.
    _clock->callAfter(kTickInterval, this, [this] {
        if (_ticking) {
            tick();
            scheduleTick();
        }
    });
}

void CodePairing::tick()
{
    Q_EMIT ticked();
    if (_phone.status() == ConnectionStatus::connected) {
        return;
    }
    // This also replaces a session that endSession() moved into the past, on the first tick that
    // finds the phone no longer connected.
    if (_session && _session->isExpired(_clock->now())) {
        createSession(false);
    }
    renewSessionIfGuessed();
    // A second that changed nothing but the countdown is told only to what shows the countdown.
    Q_EMIT countdownChanged();
}

// --- sessions -------------------------------------------------------------------------------------

void CodePairing::renewSession()
{
    createSession(false);
}

void CodePairing::refreshSession()
{
    // createSession() makes this check too; here it also keeps `refreshed` from going out when no
    // session was made.
    if (!_phone.identity()) {
        return;
    }
    createSession(false);
    Q_EMIT refreshed();
}

QCoro::Task<> CodePairing::forgetPhone()
{
    // This object may be destroyed while the phone is being forgotten, so its members are touched
    // afterwards only through the guard.
    QPointer<CodePairing> self(this);
    co_await _phone.forget();
    if (self) {
        createSession(false);
    }
}

void CodePairing::createSession(bool afterWrongAttempts)
{
    if (!_phone.identity()) {
        return;
    }
    _session = _sessionFactory.create(*_phone.identity(), _phone.lanIp().value_or(u"0.0.0.0"_s),
                                      _clock->now(), _phone.advertisedPort());
    // The throttle and the notice are brought up to date before the signals, because a directly
    // connected slot may read them at once.
    _attempts.sessionRenewed();
    _codeRenewedAfterWrongAttempts = afterWrongAttempts;
    qCDebug(lcPairing).noquote() << u"session created exp=%1 token=%2"_s.arg(_session->expiryUnixSeconds())
                                        .arg(redactSecret(_session->token()));
    Q_EMIT sessionChanged();
    Q_EMIT countdownChanged();
}

void CodePairing::endSession()
{
    if (_session) {
        // The session stays in place with an expiry one second back: ended at 12:00:00, it expires
        // at 11:59:59, and remaining() turns the -1000 ms into zero.
        _session = _session->endingAt(_clock->now().addSecs(-1));
    }
    _codeRenewedAfterWrongAttempts = false;
    Q_EMIT sessionChanged();
    Q_EMIT countdownChanged();
}

bool CodePairing::renewSessionIfGuessed()
{
    // Called after a wrong code and again on ticks, so a renewal that is not yet due at the wrong
    // code can still follow on a later tick.
    if (_phone.device() || !_session || _session->isExpired(_clock->now()) ||
        !_attempts.renewalDue(_session->createdAt(), _clock->now())) {
        return false;
    }
    qCDebug(lcPairing) << "several wrong codes; the session is renewed";
    createSession(true);
    return true;
}

std::chrono::milliseconds CodePairing::remaining() const
{
    if (!_session) {
        return std::chrono::milliseconds::zero();
    }
    const qint64 left = _clock->now().msecsTo(_session->expiresAt());
    return std::chrono::milliseconds(std::max<qint64>(0, left));
}

QString CodePairing::countdownText() const
{
    return formatCountdown(remaining());
}

QString CodePairing::qrPayload() const
{
    return _session ? _session->toQrPayload() : QString();
}

// --- attempts -------------------------------------------------------------------------------------

PairingHttpResponse CodePairing::failureResponse(PairingFailureCode code)
{
    return PairingHttpResponse::error(pairingFailureStatus(code), pairingFailureWireCode(code));
}

PairingHttpResponse CodePairing::complete(const PairingClientRequest &request)
{
    _phone.setStatus(ConnectionStatus::pairing);
    const QDateTime now = _clock->now();
    const PairingResult result = _validator.validate(_phone.device(), now, request, _session);
    if (const auto *failure = std::get_if<PairingFailureCode>(&result)) {
        qCDebug(lcPairing).noquote() << u"pairing rejected: "_s +
                                            QString::fromLatin1(pairingFailureWireCode(*failure));
        _phone.setStatus(_phone.device() ? ConnectionStatus::connected : ConnectionStatus::waiting);
        // Only a wrong code against a live session, with no phone paired, counts towards renewal.
        // Using the same `now` as the validator keeps a code that had just expired from being
        // counted as a guess.
        if (*failure == PairingFailureCode::invalidOrExpiredCode && !_phone.device() && _session &&
            !_session->isExpired(now)) {
            _attempts.wrongCode();
            renewSessionIfGuessed();
        }
        return failureResponse(*failure);
    }
    const ConnectedDevice device = std::get<ConnectedDevice>(result);
    _attempts.paired(request.clientIp);
    _phone.recordLater(device);
    qCDebug(lcPairing).noquote() << u"paired with "_s + device.name();
    return {200,
            Json{{"success", true},
                 {"desktopDeviceId", toStd(_phone.identity() ? _phone.identity()->deviceId() : QString())},
                 {"desktopName", toStd(_phone.identity() ? _phone.identity()->deviceName() : QString())},
                 {"protocolVersion", 1}}};
}

QCoro::Task<bool> CodePairing::awaitTurn(QString clientIp, PairingAttemptThrottle::Secret secret)
{
    const PairingAttemptThrottle::Admission admission = _attempts.admit(clientIp, _clock->now(), secret);
    if (!admission.check) {
        qCDebug(lcPairing).noquote()
            << u"pairing attempt from %1 answered unchecked (%2 so far)"_s.arg(clientIp).arg(
                   _attempts.refusedAttempts());
        co_return false;
    }
    if (admission.wait > std::chrono::milliseconds::zero()) {
        qCDebug(lcPairing).noquote() << u"pairing attempt from %1 waits %2 ms"_s.arg(clientIp).arg(
            admission.wait.count());
        // The session can be renewed during this wait, so a code that was right on arrival may be
        // wrong when complete() checks it.
        QPointer<CodePairing> self(this);
        co_await _clock->sleepFor(admission.wait);
        if (!self) {
            co_return false;
        }
    }
    co_return true;
}

} // namespace kestrelink
