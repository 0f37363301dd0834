// The bookkeeping that slows FTP password guessing, on a clock that moves only when the test says:
// each address waits for its own failures, all addresses together are bounded, and a right password
// is never held back by someone else's.
#include "features/connection/services/ftp_login_throttle.h"
#include "support/manual_clock.h"

#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class TestFtpLoginThrottle : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> _clock;

    FtpLoginThrottle make(int perSecond = 0)
    {
        FtpLoginThrottle::Policy policy;
        policy.firstDelay = 1s;
        policy.longestDelay = 30s;
        policy.forgetAfter = 10min;
        policy.failuresPerSecond = perSecond;
        return FtpLoginThrottle(policy, _clock);
    }

private Q_SLOTS:
    void init()
    {
        _clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    }

    // An address that keeps guessing waits longer each time; its next password is not checked
    // before the answer to the last one is out.
    void eachFailureOfAnAddressWaitsLonger()
    {
        auto throttle = make();
        const QList<qint64> expected{1000, 2000, 4000, 8000, 16000, 30000, 30000};
        for (const qint64 delay : expected) {
            QCOMPARE(throttle.untilTurn(u"10.0.0.5"_s), 0ms);
            QCOMPARE(throttle.failed(u"10.0.0.5"_s).count(), delay);
            QCOMPARE(throttle.untilTurn(u"10.0.0.5"_s).count(), delay);
            _clock->advance(std::chrono::milliseconds(delay - 1));
            QCOMPARE(throttle.untilTurn(u"10.0.0.5"_s), 1ms);
            _clock->advance(1ms);
        }
        // Another address is not held back by it.
        QCOMPARE(throttle.untilTurn(u"10.0.0.6"_s), 0ms);
        QCOMPARE(throttle.failed(u"10.0.0.6"_s), 1000ms);
    }

    void aRightPasswordOrAQuietSpellStartsAfresh()
    {
        auto throttle = make();
        for (int i = 0; i < 4; ++i) {
            _clock->advance(throttle.failed(u"a"_s));
        }
        throttle.succeeded(u"a"_s);
        QCOMPARE(throttle.failed(u"a"_s), 1000ms);
        for (int i = 0; i < 3; ++i) {
            _clock->advance(throttle.failed(u"b"_s));
        }
        _clock->advance(9min);
        QCOMPARE(throttle.failed(u"b"_s), 8000ms); // still remembered
        _clock->advance(8s + 10min);
        QCOMPARE(throttle.failed(u"b"_s), 1000ms); // forgotten
    }

    // Many addresses failing at once are answered no faster than the bound, all together.
    void allAddressesTogetherAreBounded_data()
    {
        QTest::addColumn<int>("perSecond");
        QTest::addColumn<int>("addresses");
        QTest::newRow("2 a second, 100 addresses") << 2 << 100;
        QTest::newRow("5 a second, 200 addresses") << 5 << 200;
    }
    void allAddressesTogetherAreBounded()
    {
        QFETCH(int, perSecond);
        QFETCH(int, addresses);
        auto throttle = make(perSecond);
        // Every address fails as soon as it may, for a simulated minute.
        std::map<qint64, int> answeredAt; // ms from the start -> answers
        QHash<QString, qint64> turn;
        const QDateTime start = _clock->now();
        for (int step = 0; step < 60 * 10; ++step) {
            for (int a = 0; a < addresses; ++a) {
                const QString address = u"192.168.1.%1"_s.arg(a);
                if (throttle.untilTurn(address) == 0ms) {
                    const auto wait = throttle.failed(address);
                    ++answeredAt[start.msecsTo(_clock->now()) + wait.count()];
                }
            }
            _clock->advance(100ms);
        }
        int total = 0;
        for (const auto &[at, count] : answeredAt) {
            QVERIFY2(count <= 1, "two wrong passwords answered at the same moment");
            if (at <= 60000) {
                ++total;
            }
        }
        QVERIFY2(total <= 60 * perSecond + 1, qPrintable(u"%1 answered in a minute"_s.arg(total)));
        QVERIFY2(total >= 58 * perSecond, // the first second is spent on the first delay
                 qPrintable(u"only %1 answered in a minute"_s.arg(total)));
        // A newcomer still gets a turn at once; only its answer would wait.
        QCOMPARE(throttle.untilTurn(u"10.1.1.1"_s), 0ms);
    }

    void remembersABoundedNumberOfAddresses()
    {
        auto throttle = make();
        for (int i = 0; i < FtpLoginThrottle::kMaxAddresses + 100; ++i) {
            throttle.failed(u"10.%1.%2.1"_s.arg(i / 256).arg(i % 256));
            _clock->advance(1ms);
        }
        QVERIFY(throttle.addressCount() <= FtpLoginThrottle::kMaxAddresses);
    }
};

QTEST_GUILESS_MAIN(TestFtpLoginThrottle)
#include "tst_ftp_login_throttle.moc"
