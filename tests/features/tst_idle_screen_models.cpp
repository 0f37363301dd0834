// The screen models over a started controller that sits idle: the seconds of its ticker change
// nothing a screen shows but the countdown, so no screen model works anything out again.
#include "features/connection/ui/connection_screen_model.h"
#include "features/home/home_screen_model.h"
#include "features/pairing/controller_fixture.h"
#include "features/sending/ui/views/send_files_screen_model.h"
#include "features/settings/ui/settings_screen_model.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A spy on every signal an object declares beyond QObject's, by name.
class AllSignals {
public:
    // Starting at QObject's own method count leaves out destroyed and objectNameChanged, while
    // signals inherited from any class below QObject are still spied on.
    explicit AllSignals(std::initializer_list<const QObject *> objects)
    {
        for (const QObject *object : objects) {
            const QMetaObject *meta = object->metaObject();
            for (int index = QObject::staticMetaObject.methodCount(); index < meta->methodCount(); ++index) {
                const QMetaMethod method = meta->method(index);
                if (method.methodType() == QMetaMethod::Signal) {
                    // The prefix is the object's most derived class, so an inherited signal is
                    // listed under the model that was passed in.
                    _spies.emplace_back(QString::fromLatin1(meta->className()) + u"::"_s +
                                            QString::fromLatin1(method.name()),
                                        std::make_unique<QSignalSpy>(object, method));
                }
            }
        }
    }

    // Counts the spies, not the emissions, so it is fixed once the constructor ends.
    qsizetype size() const { return static_cast<qsizetype>(_spies.size()); }

    // The signals that fired, each with its count.
    QStringList fired() const
    {
        QStringList names;
        for (const auto &[name, spy] : _spies) {
            if (!spy->isEmpty()) {
                names << u"%1 x%2"_s.arg(name).arg(spy->size());
            }
        }
        return names;
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> _spies;
};

} // namespace

class TestIdleScreenModels : public ControllerFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    void idleSecondsRederiveNothing_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<int>("countdownSteps");
        QTest::newRow("no phone: the countdown moves") << false << 5;
        QTest::newRow("phone paired: nothing moves") << true << 0;
    }
    void idleSecondsRederiveNothing()
    {
        QFETCH(bool, paired);
        QFETCH(int, countdownSteps);
        if (paired) {
            // The phone has to be stored before start(), so that the controller comes up already
            // paired.
            writePairedPhone("p1");
        }
        PairingController &controller = start();
        // Needed in both rows: with a stopped ticker, silence from the models would prove nothing.
        QVERIFY(controller.codePairing().isTicking());
        HomeScreenModel home;
        home.setPairing(&controller);
        SendFilesScreenModel sendFiles;
        sendFiles.setPairing(&controller);
        ConnectionScreenModel connection;
        connection.setPairing(&controller);
        SettingsScreenModel settings;
        settings.setPairing(&controller);

        // The spies are attached after the setPairing() calls, so signals from the wiring itself
        // are not counted. The file list is an object with signals of its own and has to be named
        // separately.
        const AllSignals models{&home, &sendFiles, sendFiles.files(), &connection, &settings};
        // Guards the empty result below: a list without spies would report that nothing fired,
        // too.
        QVERIFY(models.size() >= 15);
        QSignalSpy countdown(&controller.codePairing(), &CodePairing::countdownChanged);
        const QString shown = controller.codePairing().countdownText();
        for (int second = 0; second < 5; ++second) {
            advance(1s);
        }

        // Comparing lists rather than testing for emptiness makes a failure name the signal that
        // fired and how often.
        QCOMPARE(models.fired(), QStringList());
        QCOMPARE(countdown.size(), countdownSteps);
        // The signal alone could repeat the same text, so the text must differ from the one at the
        // start.
        if (countdownSteps > 0) {
            QVERIFY(controller.codePairing().countdownText() != shown);
        }
    }
};

QTEST_GUILESS_MAIN(TestIdleScreenModels)
#include "tst_idle_screen_models.moc"
