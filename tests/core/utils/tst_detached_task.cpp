// Tasks nobody waits for, and tasks QML starts, never drop what they throw unlogged.
#include "core/ui/qml_task.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"

#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

using namespace kestrelink;
using namespace std::chrono_literals;

namespace {

// The coroutine keeps only a reference and a pointer, so both targets must outlive the sleep. It
// sets the flag before throwing, which lets a caller tell that the task got past its suspension.
QCoro::Task<> failLater(Clock &clock, bool *reached)
{
    co_await clock.sleepFor(10ms);
    *reached = true;
    throw std::runtime_error("the disk went away");
}

} // namespace

class TestDetachedTask : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failuresAreLogged_data()
    {
        QTest::addColumn<bool>("forQml");
        QTest::newRow("detached") << false;
        QTest::newRow("started by QML") << true;
    }
    void failuresAreLogged()
    {
        QFETCH(bool, forQml);
        bool reached = false;
        // This is the real check: Qt Test fails the row if no matching warning arrives before the
        // slot ends. The pattern is unanchored, so other text may surround it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("saving failed: the disk went away")));
        if (forQml) {
            QCoro::QmlTask task = qmlTask(failLater(*Clock::system(), &reached), lcApp(), "saving");
            QTRY_VERIFY_WITH_TIMEOUT(reached, 2000);
        } else {
            runDetached(failLater(*Clock::system(), &reached), lcApp(), "saving");
            QTRY_VERIFY_WITH_TIMEOUT(reached, 2000);
        }
        QTest::qWait(20); // the failure is logged as the task ends
    }

    // The clock's sleep resumes after the delay, and not before it.
    void systemClockSleeps()
    {
        bool reached = false;
        // The flag is passed as a parameter because parameters are copied into the coroutine's
        // frame. A capture would live in the temporary lambda, gone before the sleep ends.
        runDetached(
            [](bool *done) -> QCoro::Task<> {
                co_await Clock::system()->sleepFor(50ms);
                *done = true;
            }(&reached),
            lcApp(), "sleeping");
        QTest::qWait(10);
        QVERIFY(!reached);
        QTRY_VERIFY_WITH_TIMEOUT(reached, 2000);
    }
};

QTEST_GUILESS_MAIN(TestDetachedTask)
#include "tst_detached_task.moc"
