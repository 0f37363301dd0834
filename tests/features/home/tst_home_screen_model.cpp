// The Home screen's model over a real pairing controller: the line that tells why the code changed.
#include "features/home/home_screen_model.h"
#include "features/pairing/controller_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Plays one code-change scenario through the real HTTP API: wrong codes are posted, the clock is
// moved, and the model's notice is read back after each step. The adjust hook has to be set before
// start(), which applies it while the environment is being built.
class TestHomeScreenModel : public ControllerFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    void codeNoticeSaysWhenWrongAttemptsChangedTheCode()
    {
        _adjust = [](PairingController::Environment &environment) {
            environment.pairingAttempts.freeAttempts = 100;
        };
        PairingController &controller = start();
        HomeScreenModel model;
        model.setPairing(&controller);
        QSignalSpy changes(&model, &HomeScreenModel::codeNoticeChanged);
        QCOMPARE(model.codeNotice(), QString());

        // Whatever code the session drew, this one differs from it: 000001 is used only when the
        // real code is 000000.
        const QString wrong =
            controller.codePairing().session()->code() == u"000000"_s ? u"000001"_s : u"000000"_s;
        const QByteArray body = QByteArray::fromStdString(Json{
            {"phoneDeviceId", "g1"},
            {"phoneName", "Guesser"},
            {"platform", "android"},
            {"code", toStd(wrong)}}.dump());
        for (int attempt = 0; attempt < 5; ++attempt) {
            QCOMPARE(post("/api/v1/pair/code", body).status, 401);
        }
        // The five refusals alone leave the notice empty; it appears once the clock has moved on
        // 60 s, and with a single signal.
        QCOMPARE(model.codeNotice(), QString());
        advance(60s);
        QCOMPARE(model.codeNotice(), u"The code changed after several wrong attempts."_s);
        QCOMPARE(changes.size(), 1);

        // The next code for any other reason takes the line away.
        controller.refreshSession();
        QCOMPARE(model.codeNotice(), QString());
        QCOMPARE(changes.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestHomeScreenModel)
#include "tst_home_screen_model.moc"
