#pragma once

#include "core/http/pairing_http_response.h"
#include "core/utils/clock.h"
#include "features/pairing/models/pairing_client_request.h"
#include "features/pairing/models/pairing_session.h"
#include "features/pairing/services/pairing_attempt_throttle.h"
#include "features/pairing/services/pairing_request_validator.h"
#include "features/pairing/services/pairing_session_factory.h"
#include "features/phone/services/paired_phone.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrelink {

// Pairing by code or QR token: the session that carries them, renewed when it expires and after
// several wrong codes, the ticker that counts it down while no phone is paired, and the check of a
// phone's attempt against it, slowed for clients that keep guessing. Screens read it as the
// controller's `codePairing`.
class CodePairing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing controller owns code pairing")
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY sessionChanged)
    Q_PROPERTY(QString qrPayload READ qrPayload NOTIFY sessionChanged)
    Q_PROPERTY(bool codeRenewedAfterWrongAttempts READ codeRenewedAfterWrongAttempts NOTIFY sessionChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY countdownChanged)

public:
    static constexpr std::chrono::seconds kTickInterval{1};

    CodePairing(PairedPhone &phone, std::shared_ptr<Clock> clock, PairingAttemptThrottle::Limits limits,
                QObject *parent = nullptr);

    // The ticker runs from start until stop().
    void startTicker();
    void stop() { _ticking = false; }
    bool isTicking() const { return _ticking; }

    // A new session now, once this computer's identity is known.
    void renewSession();
    // The same for the user (the Home screen's refresh); `refreshed` follows.
    Q_INVOKABLE void refreshSession();
    // Unpairs on this side, and a new session shows at once.
    QCoro::Task<> forgetPhone();

    const std::optional<PairingSession> &session() const { return _session; }
    // Time left in the current session; zero when there is none or it has passed.
    std::chrono::milliseconds remaining() const;
    // The QR payload and the code of the current session, "" when there is none.
    QString qrPayload() const;
    QString pairingCode() const { return _session ? _session->code() : QString(); }
    QString countdownText() const;
    // The current code replaced the one before it because of wrong attempts (until the next
    // session for any other reason).
    bool codeRenewedAfterWrongAttempts() const { return _codeRenewedAfterWrongAttempts; }
    const PairingAttemptThrottle &attempts() const { return _attempts; }

    // Holds an attempt by code or token from `clientIp` as long as the throttle says; false when it
    // is to be answered as wrong at once, unchecked.
    QCoro::Task<bool> awaitTurn(QString clientIp, PairingAttemptThrottle::Secret secret);
    // Checks an attempt against the session and pairs the phone when it holds.
    PairingHttpResponse complete(const PairingClientRequest &request);
    static PairingHttpResponse failureResponse(PairingFailureCode code);

Q_SIGNALS:
    // The code, the QR payload or the renewal notice changed.
    void sessionChanged();
    // The countdown moved on (each second while no phone is paired), or a session began or ended.
    void countdownChanged();
    // Each second of the ticker, before the session is looked at.
    void ticked();
    // The user asked for a new session.
    void refreshed();

private:
    void scheduleTick();
    void tick();
    void createSession(bool afterWrongAttempts);
    void endSession();
    // A new session when wrong codes call for one and the code has been shown long enough; true when
    // it was renewed.
    bool renewSessionIfGuessed();

    PairedPhone &_phone;
    std::shared_ptr<Clock> _clock;
    PairingSessionFactory _sessionFactory;
    PairingRequestValidator _validator;
    PairingAttemptThrottle _attempts;
    std::optional<PairingSession> _session;
    bool _codeRenewedAfterWrongAttempts = false;
    bool _ticking = false;
};

} // namespace kestrelink
