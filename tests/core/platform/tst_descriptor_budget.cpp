// The process's descriptor count and limit, as the FTP server reads them before it accepts: real
// descriptors opened and closed, and the soft limit moved with setrlimit.
#include "core/platform/descriptor_budget.h"

#include <QTest>

#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace kestrelink;

namespace {

rlimit currentLimit()
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    return files;
}

} // namespace

class TestDescriptorBudget : public QObject {
    Q_OBJECT

    rlimit _saved{};

private Q_SLOTS:
    void init() { _saved = currentLimit(); }
    void cleanup() { QCOMPARE(setrlimit(RLIMIT_NOFILE, &_saved), 0); }

    void countsWhatIsOpen()
    {
        const auto before = DescriptorBudget::openCount();
        QVERIFY(before && *before >= 3);
        std::vector<int> pipes;
        for (int i = 0; i < 20; ++i) {
            int ends[2];
            QCOMPARE(::pipe(ends), 0);
            pipes.insert(pipes.end(), {ends[0], ends[1]});
        }
        QCOMPARE(DescriptorBudget::openCount(), *before + 40);
        for (const int fd : pipes) {
            ::close(fd);
        }
        QCOMPARE(DescriptorBudget::openCount(), before);
    }

    void raisesTheSoftLimitToTheHardOne()
    {
        rlimit lowered = _saved;
        lowered.rlim_cur = std::min<rlim_t>(_saved.rlim_max, 256);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        QCOMPARE(DescriptorBudget::softLimit(), std::optional<qint64>(static_cast<qint64>(lowered.rlim_cur)));
        const auto raised = DescriptorBudget::raiseSoftLimitToHard();
        QCOMPARE(currentLimit().rlim_cur, _saved.rlim_max);
        QVERIFY(_saved.rlim_max == RLIM_INFINITY ? !raised : raised == static_cast<qint64>(_saved.rlim_max));
        // Already there: nothing changes.
        QCOMPARE(DescriptorBudget::raiseSoftLimitToHard(), raised);
    }

    // With the soft limit just above what is open, a reserve larger than the gap is reached.
    void reserve_data()
    {
        QTest::addColumn<int>("headroom");
        QTest::addColumn<int>("reserve");
        QTest::addColumn<bool>("within");
        QTest::newRow("far from the limit") << 200 << 128 << false;
        QTest::newRow("exactly the reserve left") << 128 << 128 << false;
        QTest::newRow("one short of the reserve") << 127 << 128 << true;
        QTest::newRow("at the limit") << 0 << 1 << true;
    }
    void reserve()
    {
        QFETCH(int, headroom);
        QFETCH(int, reserve);
        QFETCH(bool, within);
        const auto open = DescriptorBudget::openCount();
        QVERIFY(open);
        rlimit lowered = _saved;
        lowered.rlim_cur = static_cast<rlim_t>(*open + headroom);
        QVERIFY(lowered.rlim_cur <= lowered.rlim_max);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        QCOMPARE(DescriptorBudget::withinReserve(reserve), within);
        // The check itself opens a descriptor to count them: at the limit it still answers.
        QCOMPARE(DescriptorBudget::withinReserve(reserve), within);
    }
};

QTEST_GUILESS_MAIN(TestDescriptorBudget)
#include "tst_descriptor_budget.moc"
