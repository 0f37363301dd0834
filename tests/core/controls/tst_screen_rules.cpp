// The layout rules and texts the screens share, and the colour interpolation of the theme.
#include "core/controls/kestrelink_colors.h"
#include "core/controls/screen_rules.h"
#include "support/english_plurals.h"

#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;

// Most tests here probe a rule just on either side of its limit, so moving a limit or swapping a
// strict comparison for an inclusive one fails a row. Nothing is shared between the tests: they
// call static functions of ScreenRules and the two fixed palettes.
class TestScreenRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void qrSize_data()
    {
        // The size is 0.55 of the width below 640 and 0.34 from there on, held between 180 and
        // 248. For example, 300 gives 165 and is raised to 180, while 639 gives 351.45 and is cut
        // to 248. The mark is 0.18 of the size and at most 40, so 248 gives 44.64 and becomes 40.
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("mark");
        QTest::newRow("narrow, at the floor") << 300.0 << 180.0 << 32.4;
        QTest::newRow("narrow, 0.55 of it") << 400.0 << 220.0 << 39.6;
        QTest::newRow("639 uses 0.55, capped") << 639.0 << 248.0 << 40.0;
        QTest::newRow("640 uses 0.34") << 640.0 << 217.6 << 39.168;
        QTest::newRow("wide, capped") << 900.0 << 248.0 << 40.0;
    }
    void qrSize()
    {
        QFETCH(double, width);
        QFETCH(double, size);
        QFETCH(double, mark);
        // Products such as 640 × 0.34 need not be exact in binary, hence the fuzzy comparison.
        QVERIFY(qFuzzyCompare(ScreenRules::qrSize(width), size));
        // The mark is worked out from the expected size, not the computed one, so a wrong size
        // does not hide a wrong mark.
        QVERIFY(qFuzzyCompare(ScreenRules::qrMarkSize(size), mark));
    }

    void widthRules()
    {
        QVERIFY(ScreenRules::statusBarCompact(519.9));
        QVERIFY(!ScreenRules::statusBarCompact(520));
        QVERIFY(ScreenRules::recentTableCompact(619));
        QVERIFY(!ScreenRules::recentTableCompact(620));
        QVERIFY(!ScreenRules::pairingPanelsSideBySide(639));
        QVERIFY(ScreenRules::pairingPanelsSideBySide(640));
        QVERIFY(ScreenRules::statusCellIconOnly(27.5));
        QVERIFY(!ScreenRules::statusCellIconOnly(28));
        // 0.18 of 100 is 18, which is below the mark's floor of 28; no row of qrSize reaches that
        // floor.
        QCOMPARE(ScreenRules::qrMarkSize(100), 28.0);
    }

    void codeCells_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("six digits") << u"042913"_s
                                    << QStringList{u"0"_s, u"4"_s, u"2"_s, u"9"_s, u"1"_s, u"3"_s};
        // No code at all shows dashes, while a short code is padded with blanks; the two must stay
        // distinct. The result has six cells in both cases, and a longer code loses its tail.
        QTest::newRow("no session") << QString() << QStringList(6, u"-"_s);
        QTest::newRow("short") << u"12"_s << QStringList{u"1"_s, u"2"_s, u" "_s, u" "_s, u" "_s, u" "_s};
        QTest::newRow("long") << u"1234567"_s << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s};
    }
    void codeCells()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, cells);
        QCOMPARE(ScreenRules::codeCells(code), cells);
    }

    void versionLabel_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << u"1.4.2"_s << u"v1.4.2"_s;
        QTest::newRow("blanks around") << u"  2.0.1 \n"_s << u"v2.0.1"_s;
        // An empty version and one made only of blanks fall back to the same label, so trimming
        // has to come before the test for emptiness.
        QTest::newRow("empty") << QString() << u"v1.0.0"_s;
        QTest::newRow("blank") << u"   "_s << u"v1.0.0"_s;
    }
    void versionLabel()
    {
        QFETCH(QString, version);
        QFETCH(QString, label);
        QCOMPARE(ScreenRules::versionLabelFor(version), label);
    }

    void statusBarTexts()
    {
        QCOMPARE(ScreenRules::filesInProgress(0), u"0 files in progress"_s);
        QCOMPARE(ScreenRules::transferSpeed(0), u"0 B/s"_s);
    }

    void coloursInterpolate()
    {
        const KestrelinkColors &light = KestrelinkColors::light();
        const KestrelinkColors &dark = KestrelinkColors::dark();
        // The ends must equal the palettes exactly, with no rounding drift in any compared colour.
        QCOMPARE(light.lerp(dark, 0), light);
        QCOMPARE(light.lerp(dark, 1), dark);
        const KestrelinkColors half = light.lerp(dark, 0.5);
        // background 0xF8FAFC → 0x181818: each channel half way.
        QCOMPARE(half.background, QColor(0x88, 0x89, 0x8a));
        // A second colour is checked so that an interpolation that handles only the background is
        // noticed. For the background's red channel the sum is (248 + 24) / 2 = 136, which is
        // 0x88.
        QCOMPARE(half.primary, QColor(0x1e, 0xa5, 0x97));
        QCOMPARE(light.lerp(dark, 2), dark); // t beyond the end stays at the end
    }
};

QTEST_GUILESS_MAIN(TestScreenRules)
#include "tst_screen_rules.moc"
