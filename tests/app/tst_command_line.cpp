// The files a start of the program names for the phone: paths made absolute against the working
// folder, file:// URLs taken as their paths, "--send" and "--" understood, other options refused, and
// each file that the send queue would not take named with why.
#include "app/command_line.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace kestrelink;
using namespace Qt::StringLiterals;

// Runs CommandLine::parse over real files in one temporary folder and compares the accepted paths,
// the refusals and the error. The fixtures are made once in initTestCase, before either test runs.
// The table-driven parse takes bare names and rebuilds the expected absolute paths at run time,
// since the folder's path differs between runs. The other test passes a different working folder,
// to show that absolute input does not depend on it.
class TestCommandLine : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;

    QString at(const QString &name) const { return _dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check here fails initTestCase, and Qt Test then skips the tests, which could
        // not work without the folder.
        QVERIFY(_dir.isValid());
        for (const auto &[name, bytes] :
             {std::pair{"photo.jpg", "jpeg"}, std::pair{"empty.txt", ""}, std::pair{"-dash.txt", "dash"}}) {
            QFile file(at(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Writes up to the terminating zero, so "" leaves empty.txt at 0 bytes. The file is
            // closed, and so flushed, at the end of each loop turn.
            file.write(bytes);
        }
        QVERIFY(QDir(_dir.path()).mkdir(u"folder"_s));
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");   // names in the temporary folder
        QTest::addColumn<QStringList>("refused"); // names, each followed by its reason's words
        QTest::addColumn<QString>("error");

        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{} << QString();
        QTest::newRow("relative, as given")
            << QStringList{u"photo.jpg"_s} << QStringList{u"photo.jpg"_s} << QStringList{} << QString();
        // A refused file still stands in the files list: gone.png is expected in both, in the
        // order given.
        QTest::newRow("--send, with a missing one") << QStringList{u"--send"_s, u"photo.jpg"_s, u"gone.png"_s}
                                                    << QStringList{u"photo.jpg"_s, u"gone.png"_s}
                                                    << QStringList{u"gone.png: no such file"_s} << QString();
        QTest::newRow("a folder, an empty file")
            << QStringList{u"folder"_s, u"empty.txt"_s} << QStringList{u"folder"_s, u"empty.txt"_s}
            << QStringList{u"folder: not a regular file"_s, u"empty.txt: the file is empty"_s} << QString();
        QTest::newRow("dot segments cleaned") << QStringList{u"folder/../photo.jpg"_s}
                                              << QStringList{u"photo.jpg"_s} << QStringList{} << QString();
        QTest::newRow("after --, a name with a dash")
            << QStringList{u"--"_s, u"-dash.txt"_s} << QStringList{u"-dash.txt"_s} << QStringList{}
            << QString();
        // With no slashes after "file:", the argument counts as a relative file name and lands
        // under the working folder.
        QTest::newRow("a name that starts as a URL does")
            << QStringList{u"file:photo.jpg"_s} << QStringList{u"file:photo.jpg"_s}
            << QStringList{u"file:photo.jpg: no such file"_s} << QString();
        // The error leaves the files list empty, even though photo.jpg exists.
        QTest::newRow("an unknown option") << QStringList{u"--frobnicate"_s, u"photo.jpg"_s} << QStringList{}
                                           << QStringList{} << u"unknown option: --frobnicate"_s;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        QFETCH(QStringList, refused);
        QFETCH(QString, error);
        // The program's name comes first, as in argv: {"--send", "photo.jpg"} becomes
        // {"kestrelink", "--send", "photo.jpg"}.
        arguments.prepend(u"kestrelink"_s);
        const CommandLine::Request request = CommandLine::parse(arguments, _dir.path());
        QStringList expectedFiles;
        for (const QString &name : files) {
            expectedFiles.append(QDir::cleanPath(at(name)));
        }
        QStringList expectedRefused;
        for (const QString &why : refused) {
            // Only the folder goes through cleanPath, so the reason's words stay untouched:
            // "gone.png: no such file" becomes "<folder>/gone.png: no such file".
            expectedRefused.append(QDir::cleanPath(_dir.path()) + u'/' + why);
        }
        QCOMPARE(request.files, expectedFiles);
        QCOMPARE(request.refused, expectedRefused);
        QCOMPARE(request.error, error);
    }

    // What a file manager passes: absolute paths and file:// URLs (with escapes), whatever the
    // working folder.
    void absolutePathsAndUrls()
    {
        const QString photo = at(u"photo.jpg"_s);
        QFile spaced(at(u"two words.txt"_s));
        QVERIFY(spaced.open(QIODevice::WriteOnly));
        spaced.write("x");
        // Flushes the byte to disk before parse looks; left in the buffer, the file could still be
        // seen as empty and be refused.
        spaced.close();
        // FullyEncoded writes the space as %20, so parse has to decode the URL to arrive at the
        // real name.
        const QStringList arguments{u"kestrelink"_s, photo,
                                    QUrl::fromLocalFile(spaced.fileName()).toString(QUrl::FullyEncoded)};
        const CommandLine::Request request = CommandLine::parse(arguments, u"/"_s);
        QCOMPARE(request.files, (QStringList{photo, spaced.fileName()}));
        QVERIFY(request.refused.isEmpty());
        QVERIFY(request.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
