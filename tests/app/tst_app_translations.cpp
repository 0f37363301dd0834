// Which translations the app installs for a locale: its own texts in the first of the locale's
// languages it has (German), English otherwise; Qt's own texts in the same language; the English
// plural forms always; the locale made the default one. And the same choice made from the system's
// locale variables (LANGUAGE, LC_ALL, LANG), which is how a user's language reaches the app.
#include "app/app_translations.h"
#include "core/controls/screen_rules.h"
#include "core/utils/formatters.h"

#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstring>

using namespace kestrelink;
using namespace Qt::StringLiterals;

namespace {
// The child mode: prints the language chosen for the system's locale and ends.
constexpr const char *kPrintLanguage = "--print-language";
} // namespace

class TestAppTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void forLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("translatesQt");
        QTest::addColumn<QString>("qtCancel");   // Qt's own text for a dialog's Cancel button
        QTest::addColumn<QString>("inProgress"); // a counted text of the app's own
        const QString german = u"3 Dateien werden \u00fcbertragen"_s;
        const QString english = u"3 files in progress"_s;
        QTest::newRow("German") << u"de_DE"_s << u"de"_s << true << u"Abbrechen"_s << german;
        QTest::newRow("Austrian German: German") << u"de_AT"_s << u"de"_s << true << u"Abbrechen"_s << german;
        QTest::newRow("French: none, English") << u"fr_FR"_s << u"en"_s << false << u"Cancel"_s << english;
        QTest::newRow("English") << u"en_US"_s << u"en"_s << false << u"Cancel"_s << english;
        QTest::newRow("C locale: English") << u"C"_s << u"en"_s << false << u"Cancel"_s << english;
    }
    void forLocale()
    {
        QFETCH(QString, locale);
        const QLocale before;
        {
            const AppTranslations translations{QLocale(locale)};
            QTEST(translations.language(), "language");
            QTEST(translations.translatesQt(), "translatesQt");
            QTEST(QCoreApplication::translate("QPlatformTheme", "Cancel"), "qtCancel");
            QCOMPARE(QLocale().name(), QLocale(locale).name());
            // The counted texts in the language, or in English's own plural forms beneath it.
            QTEST(ScreenRules::filesInProgress(3), "inProgress");
        }
        QCOMPARE(QLocale(), before);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
    }

    // The English of the counted texts is what it was before they had plural forms.
    void englishCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << u"0 files in progress"_s;
        QTest::newRow("one") << 1 << u"1 files in progress"_s;
        QTest::newRow("three") << 3 << u"3 files in progress"_s;
    }
    void englishCounts()
    {
        QFETCH(int, count);
        const AppTranslations translations{QLocale(QLocale::English, QLocale::UnitedStates)};
        QTEST(ScreenRules::filesInProgress(count), "text");
    }

    // Sizes, times and dates in the default locale: English as the app always wrote them.
    void localeFormats_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("English") << u"en_US"_s << u"1000.0 KB"_s << u"1:05 PM"_s << u"2024-03-09, 9:05 AM"_s;
        QTest::newRow("C") << u"C"_s << u"1000.0 KB"_s << u"1:05 PM"_s << u"2024-03-09, 9:05 AM"_s;
        QTest::newRow("German") << u"de_DE"_s << u"1000,0 KB"_s << u"13:05"_s << u"09.03.24, 09:05"_s;
    }
    void localeFormats()
    {
        QFETCH(QString, locale);
        const AppTranslations translations{QLocale(locale)};
        QTEST(formatFileSize(999950), "size");
        QTEST(formatTimeOfDay(QTime(13, 5)), "time");
        const QDateTime now(QDate(2024, 3, 11), QTime(10, 0));
        QTEST(formatReceivedTimestamp(QDateTime(QDate(2024, 3, 9), QTime(9, 5)), now), "stamp");
    }

    void fromSystemLocale_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("language");
        QTest::newRow("LANG German") << QStringList{u"LANG=de_DE.UTF-8"_s} << u"de"_s;
        QTest::newRow("LANG French") << QStringList{u"LANG=fr_FR.UTF-8"_s} << u"en"_s;
        QTest::newRow("LC_ALL over LANG")
            << QStringList{u"LC_ALL=de_DE.UTF-8"_s, u"LANG=en_US.UTF-8"_s} << u"de"_s;
        QTest::newRow("LANGUAGE list, German second")
            << QStringList{u"LANGUAGE=fr:de"_s, u"LANG=fr_FR.UTF-8"_s} << u"de"_s;
        QTest::newRow("no locale") << QStringList{} << u"en"_s;
    }
    void fromSystemLocale()
    {
        QFETCH(QStringList, environment);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            env.remove(QString::fromLatin1(name));
        }
        for (const QString &entry : environment) {
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPrintLanguage)});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QTEST(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), "language");
    }
};

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], kPrintLanguage) == 0) {
        QCoreApplication application(argc, argv);
        const AppTranslations translations;
        std::printf("%s\n", qPrintable(translations.language()));
        return 0;
    }
    QCoreApplication application(argc, argv);
    TestAppTranslations test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_app_translations.moc"
