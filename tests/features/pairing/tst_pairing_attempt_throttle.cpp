// The pairing attempt throttle on its own, on a clock the test sets: each address waits for its own
// attempts, all addresses together are bounded, another address is checked at once while one
// guesses, and wrong codes renew the session at most once a minute.
#include "features/pairing/services/pairing_attempt_throttle.h"

#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One attempt: when (ms from the start), from where, and what the throttle answers: the wait
// before it is checked, or -1 for answered at once, unchecked. "paired" marks an attempt that
// pairs once checked; "token" one that presents a QR token rather than a code.
struct Step {
    qint64 atMs = 0;
    QString from;
    qint64 waitMs = 0;
    bool pairs = false;
    bool token = false;
};

const QDateTime kStart(QDate(2025, 6, 1), QTime(12, 0));

// Addresses a1..aN, one attempt each at `atMs`.
QList<Step> manyAddresses(int count, qint64 atMs, const QList<qint64> &waits)
{
    QList<Step> steps;
    for (int i = 0; i < count; ++i) {
        steps.append({atMs, u"192.168.1.%1"_s.arg(100 + i), waits.value(i, -1)});
    }
    return steps;
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestPairingAttemptThrottle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void admits_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        const QString a = u"192.168.1.20"_s;
        const QString b = u"192.168.1.30"_s;

        QTest::newRow("three at once, then a delay that doubles") << QList<Step>{
            {0, a, 0},
            {0, a, 0},
            {0, a, 0},
            {0, a, 1000},             // checked at 1 s
            {1000, a, 2000},          // at 3 s
            {3000, a, 4000},          // at 7 s
            {7000, a, 8000},          // at 15 s: the longest wait held
            {15000, a, -1},           // would wait 16 s: answered at once
            {23000, a, 8000},         // at 31 s
            {31000 + 24000, a, 8000}, // 32 s after, at 63 s
            {63000 + 52000, a, 8000}, // the delay stops growing at a minute: at 123 s
        };
        QTest::newRow("one waiting attempt per address; the others are answered at once") << QList<Step>{
            {0, a, 0}, {0, a, 0}, {0, a, 0}, {0, a, 1000}, {10, a, -1}, {999, a, -1}, {1000, a, 2000}};
        QTest::newRow("attempts answered unchecked do not add to the delay")
            << QList<Step>{{0, a, 0},    {0, a, 0},    {0, a, 0},    {0, a, 1000},
                           {100, a, -1}, {200, a, -1}, {300, a, -1}, {1000, a, 2000}};
        QTest::newRow("another address is checked at once while one is slowed")
            << QList<Step>{{0, a, 0},       {0, a, 0},    {0, a, 0},       {0, a, 1000}, {500, b, 0},
                           {1000, a, 2000}, {1000, b, 0}, {3000, a, 4000}, {3000, b, 0}};
        QTest::newRow("the right secret from another address pairs at once, and again later")
            << QList<Step>{{0, a, 0},       {0, a, 0},          {0, a, 0},       {0, a, 1000},
                           {1000, a, 2000}, {2000, b, 0, true}, {3000, a, 4000}, {4000, b, 0, true}};
        QTest::newRow("pairing clears the address's own delay")
            << QList<Step>{{0, a, 0},    {0, a, 0},    {0, a, 0},    {0, a, 1000, true},
                           {1000, a, 0}, {1000, a, 0}, {1000, a, 0}, {1000, a, 1000}};
        QTest::newRow("an address quiet for ten minutes starts afresh") << QList<Step>{
            {0, a, 0}, {0, a, 0}, {0, a, 0}, {0, a, 1000}, {1000, a, 2000}, {3000 + 600001, a, 0}};
        // Undelayed attempts over all addresses: twelve at once, then one every five seconds; an
        // attempt that would wait more than eight seconds is answered at once.
        QTest::newRow("many new addresses do not multiply the rate")
            << manyAddresses(15, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5000});
        QList<Step> later = manyAddresses(12, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        later.append({2000, u"192.168.1.200"_s, 3000});
        later.append({2000, u"192.168.1.201"_s, 8000});
        later.append({2000, u"192.168.1.202"_s, -1});
        later.append({12000, u"192.168.1.203"_s, 3000});
        QTest::newRow("new addresses past the burst come one every five seconds") << later;
        // Delayed attempts draw on a pool of their own: guessers together slow each other (six at
        // once, then one every ten seconds), never a new address.
        QList<Step> guessers;
        const QStringList hosts{u"10.0.0.1"_s, u"10.0.0.2"_s, u"10.0.0.3"_s};
        for (const QString &host : hosts) {
            guessers << Step{0, host, 0} << Step{0, host, 0} << Step{0, host, 0};
        }
        guessers.append({0, b, 0, true});
        for (const QString &host : hosts) {
            guessers.append({0, host, 1000});
        }
        for (const QString &host : hosts) {
            guessers.append({1000, host, 2000});
        }
        guessers << Step{3000, hosts[0], 8000} << Step{3000, hosts[1], -1} << Step{3000, hosts[2], -1};
        guessers.append({3000, u"10.0.0.9"_s, 0});
        QTest::newRow("guessers share a bound; a new address passes") << guessers;
        // Codes from many addresses use up both shared rates; a token from yet another address is
        // checked at once all the same, and its own address is slowed as any other.
        QList<Step> tokens = manyAddresses(20, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5000});
        tokens.append({0, u"192.168.1.250"_s, -1});
        tokens << Step{0, b, 0, false, true} << Step{0, b, 0, false, true} << Step{0, b, 0, false, true}
               << Step{0, b, 1000, false, true} << Step{500, b, -1, false, true}
               << Step{1000, b, 2000, true, true};
        tokens.append({3000, b, 0, false, true});
        QTest::newRow("a QR token draws on no shared rate") << tokens;
    }
    void admits()
    {
        QFETCH(QList<Step>, steps);
        PairingAttemptThrottle throttle;
        qint64 checked = 0;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const Step &step = steps[i];
            const PairingAttemptThrottle::Admission admission = throttle.admit(
                step.from, kStart.addMSecs(step.atMs),
                step.token ? PairingAttemptThrottle::Secret::token : PairingAttemptThrottle::Secret::code);
            const qint64 wait = admission.check ? qint64(admission.wait.count()) : -1;
            QVERIFY2(wait == step.waitMs, qPrintable(u"step %1 (%2 at %3 ms): waits %4, expected %5"_s.arg(i)
                                                         .arg(step.from)
                                                         .arg(step.atMs)
                                                         .arg(wait)
                                                         .arg(step.waitMs)));
            checked += admission.check ? 1 : 0;
            if (step.pairs) {
                throttle.paired(step.from);
            }
        }
        QCOMPARE(throttle.checkedAttempts(), checked);
        QCOMPARE(throttle.refusedAttempts(), steps.size() - checked);
    }

    // One host that sends an attempt every 50 ms for ten minutes gets few of them checked: its
    // three free ones, the doubling delays, then one a minute.
    void aGuesserIsCheckedAboutOnceAMinute()
    {
        PairingAttemptThrottle throttle;
        qint64 checked = 0;
        QDateTime pending;
        for (qint64 ms = 0; ms < 10 * 60 * 1000; ms += 50) {
            const PairingAttemptThrottle::Admission admission =
                throttle.admit(u"10.0.0.66"_s, kStart.addMSecs(ms));
            checked += admission.check ? 1 : 0;
        }
        QCOMPARE(checked, throttle.checkedAttempts());
        // 3 + 6 doubling delays (1..32 s, 63 s in all) + one a minute over the remaining 9 minutes.
        QVERIFY2(checked >= 16 && checked <= 19, qPrintable(QString::number(checked)));
        QCOMPARE(throttle.rememberedAddresses(), 1);
    }

    // An attacker who makes up addresses cannot make the throttle remember without bound.
    void addressesRememberedAreBounded()
    {
        PairingAttemptThrottle::Limits limits;
        limits.maxAddresses = 64;
        PairingAttemptThrottle throttle(limits);
        for (int i = 0; i < 1000; ++i) {
            throttle.admit(u"10.1.%1.%2"_s.arg(i / 250).arg(i % 250), kStart.addSecs(i * 10));
        }
        QVERIFY(throttle.rememberedAddresses() <= 64);
    }

    void renewal_data()
    {
        QTest::addColumn<int>("wrongCodes");
        QTest::addColumn<qint64>("sessionAgeMs");
        QTest::addColumn<bool>("renewedBefore"); // the count was reset by a new session after them
        QTest::addColumn<bool>("due");
        QTest::newRow("four wrong codes") << 4 << qint64(120000) << false << false;
        QTest::newRow("five, but the code is not a minute old") << 5 << qint64(59999) << false << false;
        QTest::newRow("five, and the code is a minute old") << 5 << qint64(60000) << false << true;
        QTest::newRow("many at once on a new code") << 500 << qint64(0) << false << false;
        QTest::newRow("counted against an earlier session") << 5 << qint64(90000) << true << false;
    }
    void renewal()
    {
        QFETCH(int, wrongCodes);
        QFETCH(qint64, sessionAgeMs);
        QFETCH(bool, renewedBefore);
        PairingAttemptThrottle throttle;
        for (int i = 0; i < wrongCodes; ++i) {
            throttle.wrongCode();
        }
        if (renewedBefore) {
            throttle.sessionRenewed();
        }
        QTEST(throttle.renewalDue(kStart, kStart.addMSecs(sessionAgeMs)), "due");
    }
};

QTEST_GUILESS_MAIN(TestPairingAttemptThrottle)
#include "tst_pairing_attempt_throttle.moc"
