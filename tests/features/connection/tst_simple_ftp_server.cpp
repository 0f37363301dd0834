// The FTP server over loopback: exact replies through a raw control connection, the confinement to
// the root folder, the defences against password guessing, data connection theft and endless lines,
// and real clients (Python's ftplib, curl) in passive and active mode.
#include "core/networking/socket_error.h"
#include "core/platform/descriptor_budget.h"
#include "core/utils/logging.h"
#include "features/connection/ftp_test_client.h"
#include "features/connection/services/ftp_listing.h"
#include "features/connection/services/simple_ftp_server.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/socket.h>

using namespace kestrelink;
using namespace testsupport;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// init() prepares only the folder tree. Each test starts the server itself, because timeouts and
// limits differ between tests, and then talks to it through FtpClient objects. cleanup() takes
// client and server down and checks that nothing beside the root has changed, so that check
// applies to each test here without being written in it.
class TestSimpleFtpServer : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Empty until a test starts a server; startServer() replaces it, and cleanup() destroys it
    // before the folder it serves.
    std::unique_ptr<SimpleFtpServer> _server;
    std::unique_ptr<FtpClient> _client;
    // The folder handed to the server as its root; it lies one level inside the temporary folder,
    // so there is an outside to protect.
    QString _root;
    // Path of a file next to the root. Its text is compared after each test, so a write that gets
    // out through a link or a path is noticed.
    QString _canary;

    // The wait before the first 530 to a wrong password. The wait doubles with each further
    // failure from the same address, so three wrong guesses cost 50 + 100 + 200 = 350 ms in all.
    static constexpr auto kShortDelay = 50ms;

    // The limits of a real server, with the overall bound on wrong passwords loosened so that the
    // tests that do not look at it stay quick.
    static SimpleFtpServer::Limits testLimits()
    {
        SimpleFtpServer::Limits limits;
        // At 50 a second, answers to wrong passwords need to be only 20 ms apart, less than the 50
        // ms of the first delay. guessesFromManyAddressesAreBounded() lowers this to make the
        // bound show.
        limits.failedLoginsPerSecond = 50;
        return limits;
    }

    // The first timeout is how long a transfer waits for its data connection, the second the delay
    // after a first wrong password. Tests that need other timeouts, such as idle or login, set
    // those fields by name before they pass the object in.
    void startServer(FtpSession::Timeouts timeouts = {5s, kShortDelay},
                     SimpleFtpServer::Limits limits = testLimits())
    {
        _server = std::make_unique<SimpleFtpServer>(timeouts, limits);
        // Port 0 lets the system choose a free port, so the tests ask port() for the number
        // instead of assuming one.
        await(_server->start(kUser, kPassword, 0, _root));
        QVERIFY(_server->isRunning());
    }
    // A stopped server has no port; 0 then stands in for it.
    quint16 port() const { return static_cast<quint16>(_server->port().value_or(0)); }

    // Takes the greeting off the connection, so that the next reply() belongs to the client's
    // first command. It is an alternative to login(), which copes with the greeting itself;
    // replies() shows the two ways side by side.
    void connectGreeted(FtpClient &client)
    {
        QVERIFY(client.connect(port()));
        QCOMPARE(client.reply(), u"220 Kestrelink FTP ready."_s);
    }

    // Starts the server and logs `_client` in; false when either fails.
    bool startAndLogIn(FtpSession::Timeouts timeouts = {5s, kShortDelay})
    {
        startServer(timeouts);
        _client = std::make_unique<FtpClient>();
        // A QVERIFY that fails inside startServer() returns from that function only, so the
        // failure has to be asked for here before a client tries to connect.
        return !QTest::currentTestFailed() && _client->connect(port()) && _client->login();
    }

    // PASV and a data connection to the port it announced.
    static std::unique_ptr<QTcpSocket> passiveData(FtpClient &client)
    {
        const auto [host, dataPort] = client.passive();
        // Port 0 means PASV gave no usable address. Callers get a null pointer then and have to
        // check the result before they use it.
        return dataPort == 0 ? nullptr : connectData(dataPort);
    }

    QString path(const QString &relative) const { return _root + u'/' + relative; }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        // base/secret.txt is outside the root; root/escape and root/leak.txt are links that lead to it.
        _root = _dir->filePath(u"root"_s);
        _canary = _dir->filePath(u"secret.txt"_s);
        writeAll(_canary, "CANARY outside the root");
        writeAll(path(u"file.txt"_s), "hello");
        QVERIFY(QDir().mkpath(path(u"sub/deeper"_s)));
        // A path through this link contains no dots, so a check of the path's text alone would let
        // it pass; only following the link shows that it leads out.
        QVERIFY(QFile::link(_dir->path(), path(u"escape"_s)));
        QVERIFY(QFile::link(_canary, path(u"leak.txt"_s)));
        // The target does not exist. An upload written through this link would create it next to
        // the root, where the folder comparison in cleanup() would find it.
        QVERIFY(QFile::link(_dir->filePath(u"nothing-here"_s), path(u"dangling"_s)));
        // A link that stays inside: read through, never written through.
        QVERIFY(QFile::link(path(u"file.txt"_s), path(u"alias.txt"_s)));
    }
    void cleanup()
    {
        // Client and server are gone before the folder is inspected, so the checks below see the
        // final state and not one a transfer could still change.
        _client.reset();
        _server.reset();
        // Everything outside the root is as it was.
        QCOMPARE(readAll(_canary), QByteArray("CANARY outside the root"));
        // Exactly these two names may be there. A test that puts something else beside the root
        // has to remove it itself, as uploadToAFullDiskLeavesNothing() does with its mount folder.
        QCOMPARE(QDir(_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({u"root"_s, u"secret.txt"_s}));
        _dir.reset();
    }

    // ---- replies -------------------------------------------------------------------------------

    // Each step is "COMMAND|expected reply" (lines of a reply joined by "\n").
    void replies_data()
    {
        // The steps of a row run in order over one connection, so each starts from the login and
        // the current folder that the earlier ones left behind.
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QStringList>("steps");
        // TYPE accepts even a letter it does not know. EPSV has to be refused with 502, since
        // clients such as curl try it first and fall back to PASV on that answer.
        QTest::newRow("informational commands need no login")
            << false
            << QStringList{u"SYST|215 UNIX Type: L8"_s,
                           u"FEAT|211-Features:\n PASV\n SIZE\n UTF8\n211 End"_s,
                           u"TYPE Z|200 Type set."_s,
                           u"NOOP|200 OK."_s,
                           u"PWD|257 \"/\" is current directory."_s,
                           u"EPSV|502 Command not implemented."_s,
                           u"noop|200 OK."_s};
        // The arguments are ones that would do after a login, such as a folder and a file that
        // exist, so the 530 can come only from the missing login.
        QTest::newRow("commands on files need a login")
            << false
            << QStringList{u"CWD sub|530 Please log in."_s,       u"CDUP|530 Please log in."_s,
                           u"PASV|530 Please log in."_s,          u"PORT 127,0,0,1,4,1|530 Please log in."_s,
                           u"LIST|530 Please log in."_s,          u"NLST|530 Please log in."_s,
                           u"SIZE file.txt|530 Please log in."_s, u"RETR file.txt|530 Please log in."_s,
                           u"STOR x|530 Please log in."_s};
        // The name in the wrong case still gets 331, so USER does not give away which name is
        // right. The refusal comes with PASS, although the password itself is correct there.
        QTest::newRow("user name is compared exactly, the command in any case")
            << false
            << QStringList{u"user KESTRELINK|331 Password required."_s,
                           u"PASS s3cret pass|530 Login incorrect."_s,
                           u"user kestrelink|331 Password required."_s,
                           u"pass s3cret pass|230 Login successful."_s, u"CWD sub|250 Directory changed."_s};
        // The password is the right one; without a USER before it, it must not open the session.
        QTest::newRow("PASS without USER")
            << false
            << QStringList{u"PASS s3cret pass|530 Login incorrect."_s, u"CWD sub|530 Please log in."_s};
        // USER ends the login at once, before any PASS: the CWD that follows is already refused.
        QTest::newRow("USER logs out")
            << true
            << QStringList{u"USER kestrelink|331 Password required."_s, u"CWD sub|530 Please log in."_s};
        // Backslashes count as slashes, so the eighth step goes to /sub/deeper from the root. From
        // there ../.. ends exactly at the root and is allowed, while the CDUP after it would go
        // above and fails. The last PWD shows that the failed steps did not move the session.
        QTest::newRow("changing folders") << true
                                          << QStringList{u"CWD sub/deeper|250 Directory changed."_s,
                                                         u"XPWD|257 \"/sub/deeper\" is current directory."_s,
                                                         u"CDUP|250 Directory changed."_s,
                                                         u"PWD|257 \"/sub\" is current directory."_s,
                                                         u"XCWD deeper|250 Directory changed."_s,
                                                         u"CWD /|250 Directory changed."_s,
                                                         u"PWD|257 \"/\" is current directory."_s,
                                                         u"CWD \\sub\\deeper|250 Directory changed."_s,
                                                         u"CWD ../..|250 Directory changed."_s,
                                                         u"CDUP|550 Failed to change directory."_s,
                                                         u"CWD file.txt|550 Failed to change directory."_s,
                                                         u"CWD missing|550 Failed to change directory."_s,
                                                         u"PWD|257 \"/\" is current directory."_s};
        // From /sub, ../.. would end one level above the root; it is refused, not cut short at the
        // root. /tmp is looked up below the root, where there is no such folder, even though the
        // system has one. Each PWD shows that the refusals left the folder alone.
        QTest::newRow("never above the root")
            << true << QStringList{u"CWD ..|550 Failed to change directory."_s,
                                   u"CWD /..|550 Failed to change directory."_s,
                                   u"CWD sub|250 Directory changed."_s,
                                   u"CWD ../..|550 Failed to change directory."_s,
                                   u"CWD /tmp|550 Failed to change directory."_s,
                                   u"CWD //tmp|550 Failed to change directory."_s,
                                   u"PWD|257 \"/sub\" is current directory."_s,
                                   u"CWD /|250 Directory changed."_s,
                                   u"PWD|257 \"/\" is current directory."_s};
        // 5 is the length of the text init() writes to the file. A folder is answered like a
        // missing file. The last step is resolved from /sub, so ../file.txt is the same file
        // again.
        QTest::newRow("size") << true
                              << QStringList{u"SIZE file.txt|213 5"_s,
                                             u"SIZE /file.txt|213 5"_s,
                                             u"SIZE sub|550 File not found."_s,
                                             u"SIZE missing|550 File not found."_s,
                                             u"CWD sub|250 Directory changed."_s,
                                             u"SIZE ../file.txt|213 5"_s};
        // PORT wants six numbers, four for the address and two for the port, which is why five,
        // seven, 256 in the address, a letter and a negative number all fail. In the accepted
        // step, 4,1 means port 4 × 256 + 1 = 1025.
        QTest::newRow("missing arguments and bad addresses")
            << true
            << QStringList{
                   u"STOR|501 Missing filename."_s, u"RETR|550 File not found."_s,
                   u"PORT 127,0,0,1,4|501 Invalid PORT."_s, u"PORT 127,0,0,1,4,1,2|501 Invalid PORT."_s,
                   u"PORT 127,0,0,256,4,1|501 Invalid PORT."_s, u"PORT 127,0,0,1,x,1|501 Invalid PORT."_s,
                   u"PORT 127,0,0,1,-4,1|501 Invalid PORT."_s, u"PORT |501 Invalid PORT."_s,
                   // Data only ever goes to the client's own address.
                   u"PORT 127,0,0,2,4,1|501 Invalid PORT."_s, u"PORT 10,0,0,7,4,1|501 Invalid PORT."_s,
                   u"PORT 127,0,0,1,4,1|200 PORT command successful."_s};
        // The 150 goes out before the server finds that it has no data connection to use, so the
        // 425 comes as a second reply to the same command. The NOOP shows that the session
        // survives it.
        QTest::newRow("a data command without PASV or PORT")
            << true
            << QStringList{u"LIST|150 Opening data connection."_s, u"|425 Use PASV or PORT first."_s,
                           u"RETR file.txt|150 Opening data connection."_s, u"|425 Use PASV or PORT first."_s,
                           u"NOOP|200 OK."_s};
        // A reply to either blank line would be read in place of the one to NOOP and fail the
        // comparison.
        QTest::newRow("empty lines are ignored")
            << false << QStringList{u"|"_s, u"   |"_s, u"NOOP|200 OK."_s};
    }
    void replies()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QStringList, steps);
        startServer();
        FtpClient client;
        QVERIFY(client.connect(port()));
        if (loggedIn) {
            QVERIFY(client.login());
        } else {
            QCOMPARE(client.reply(), u"220 Kestrelink FTP ready."_s);
        }
        for (const QString &step : steps) {
            const auto bar = step.indexOf(u'|');
            const QByteArray line = step.left(bar).toUtf8();
            // Only the expected reply is trimmed. The command keeps its spaces, which the PORT
            // step with an empty argument and the line of three blanks depend on.
            const QString expected = step.mid(bar + 1).trimmed();
            // An empty command with an expected reply sends nothing and reads one more reply to
            // the command before it, as for the 425 after a 150. With both parts empty, a blank
            // line is sent and no reply is read.
            if (!line.isEmpty() || expected.isEmpty()) {
                client.send(line);
            }
            if (expected.isEmpty()) {
                continue;
            }
            QCOMPARE(client.reply(), expected);
        }
        // Makes sure that no reply is left over; otherwise the check of QUIT would read that one
        // instead of its own.
        QVERIFY(client.silentFor(100));
        QCOMPARE(client.command("QUIT"), u"221 Goodbye."_s);
        QVERIFY(client.closedWithin(kWait));
    }

    // ---- password guessing ---------------------------------------------------------------------

    // Passive data connections take the ten ports after the server's own, which is what a firewall is
    // told to let through, the first free one first; with all ten taken, one the system chooses.
    void passiveDataPortsFollowTheServer()
    {
        QVERIFY(startAndLogIn());
        const auto [first, last] = SimpleFtpServer::passivePortRange(port());
        QCOMPARE(first, port() + 1);
        QCOMPARE(last, port() + SimpleFtpServer::kPassivePorts);
        // Owns the listening sockets, so the ports stay taken until the test returns.
        std::vector<std::unique_ptr<QTcpServer>> squatters;
        const auto squat = [&](int from, int to) {
            for (int taken = from; taken <= to; ++taken) {
                auto squatter = std::make_unique<QTcpServer>();
                // A port that cannot be bound is in use already, which serves the purpose just as
                // well, so the failure is passed over.
                if (squatter->listen(QHostAddress::AnyIPv4, static_cast<quint16>(taken))) {
                    squatters.push_back(std::move(squatter));
                }
            }
        };
        // With only the first port taken, the server has to move on to another one within the
        // range, which is why the check below leaves out the first but takes in the last.
        squat(first, first);
        const quint16 inRange = _client->passive().second;
        QVERIFY2(inRange > first && inRange <= last, qPrintable(QString::number(inRange)));
        auto data = connectData(inRange);
        QVERIFY(data);
        QCOMPARE(_client->transfer("RETR file.txt"),
                 u"150 Opening data connection.\n226 Transfer complete."_s);
        QCOMPARE(readToEnd(*data), QByteArray("hello"));

        // Now the other nine are taken too. PASV must still give a port that works, and it can
        // only lie outside the range.
        squat(first + 1, last);
        const quint16 elsewhere = _client->passive().second;
        QVERIFY2(elsewhere != 0 && (elsewhere < first || elsewhere > last),
                 qPrintable(QString::number(elsewhere)));
        data = connectData(elsewhere);
        QVERIFY(data);
        QCOMPARE(_client->transfer("RETR file.txt"),
                 u"150 Opening data connection.\n226 Transfer complete."_s);
        QCOMPARE(readToEnd(*data), QByteArray("hello"));
    }

    void wrongPasswordIsAnsweredLateWhileOthersAreServed()
    {
        // A delay of 2 s keeps the 530 back long enough for the other session to be served in the
        // meantime.
        startServer({5s, 2s});
        FtpClient guesser, other;
        connectGreeted(guesser);
        connectGreeted(other);
        QElapsedTimer timer;
        timer.start();
        guesser.send("USER kestrelink");
        // Sent without reading the reply to USER first, so the 331 and the delayed 530 are read in
        // order further down.
        guesser.send("PASS wrong");
        QCOMPARE(guesser.reply(), u"331 Password required."_s);
        // The other session is answered while the guesser still waits for its 530.
        QCOMPARE(other.command("NOOP"), u"200 OK."_s);
        // A wait of 0 ms only looks whether something has arrived already; the 530 must not have
        // come by now.
        QVERIFY2(guesser.silentFor(0), "the other session waited for the guesser");
        QCOMPARE(guesser.reply(), u"530 Login incorrect."_s);
        // The timer started before the commands were sent, so it spans the full 2 s; 100 ms are
        // allowed for a timer that fires a little early.
        QVERIFY2(timer.elapsed() >= 1900, qPrintable(u"answered after %1 ms"_s.arg(timer.elapsed())));
    }

    void thirdWrongPasswordClosesTheSession()
    {
        startServer();
        FtpClient client;
        connectGreeted(client);
        // The third failure still gets its 530; only then is the session closed. An attempt is a
        // USER with a PASS, so both are sent each time.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QCOMPARE(client.command("USER kestrelink"), u"331 Password required."_s);
            QCOMPARE(client.command("PASS guess" + QByteArray::number(attempt)), u"530 Login incorrect."_s);
        }
        QVERIFY(client.closedWithin(kWait));
        QTRY_COMPARE_WITH_TIMEOUT(_server->sessionCount(), 0, kWait);
        // Two wrong and then the right one still logs in.
        FtpClient next;
        // The count of three belongs to a session, so this one starts from zero. The growing wait
        // belongs to the address and carries over, which makes these two answers slower than the
        // first ones.
        connectGreeted(next);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QCOMPARE(next.command("USER kestrelink"), u"331 Password required."_s);
            QCOMPARE(next.command("PASS guess"), u"530 Login incorrect."_s);
        }
        QCOMPARE(next.command("USER kestrelink"), u"331 Password required."_s);
        QCOMPARE(next.command("PASS " + kPassword.toUtf8()), u"230 Login successful."_s);
    }

    void passwordNeverReachesTheLog()
    {
        // Everything the FTP category writes while a client logs in, wrongly and then rightly.
        static QStringList lines;
        // The list is static because a message handler is a plain function pointer, and a lambda
        // that captures cannot become one. Being static, it keeps its content between calls and
        // has to be emptied.
        lines.clear();
        // Redirects Qt's messages into the list for as long as it lives. The handler is installed
        // by the member's initialiser, before the constructor body switches the debug lines on;
        // the destructor undoes both in the opposite order.
        struct Capture {
            QtMessageHandler previous = qInstallMessageHandler(
                [](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
            // Whatever the logging rules say (the tests run with debug lines off).
            static QLoggingCategory &category() { return const_cast<QLoggingCategory &>(lcFtp()); }
            Capture() { category().setEnabled(QtDebugMsg, true); }
            ~Capture()
            {
                category().setEnabled(QtDebugMsg, false);
                qInstallMessageHandler(previous);
            }
        };
        {
            // The enclosing block ends the capture before the log is examined, and also puts the
            // previous handler back when a check in it fails and returns early.
            Capture capture;
            startServer();
            FtpClient client;
            connectGreeted(client);
            QCOMPARE(client.command("USER kestrelink"), u"331 Password required."_s);
            QCOMPARE(client.command("pass wrong-guess"), u"530 Login incorrect."_s);
            QCOMPARE(client.command("USER kestrelink"), u"331 Password required."_s);
            QCOMPARE(client.command("PASS " + kPassword.toUtf8()), u"230 Login successful."_s);
        }
        const QString log = lines.join(u'\n');
        // One of the two passwords was sent with a lower-case command, so two matches show that
        // both commands were logged under the same name. Without this count, the two checks below
        // would also pass on an empty log.
        QCOMPARE(log.count(u"ftp << PASS"_s), 2);
        QVERIFY(!log.contains(u"wrong-guess"_s));
        QVERIFY(!log.contains(kPassword));
    }

    // ---- command lines -------------------------------------------------------------------------

    // Each segment is sent on its own, and nothing may be answered until the last has arrived.
    void framing_data()
    {
        QTest::addColumn<QByteArrayList>("segments");
        QTest::addColumn<QStringList>("replies");
        // A carriage return does not end a line: after the second segment the command is still
        // incomplete, and only the line feed may set it off.
        QTest::newRow("a line split across segments")
            << QByteArrayList{"NO", "OP\r", "\n"} << QStringList{u"200 OK."_s};
        // The middle line ends in a bare line feed, which must do as well as the pair. The replies
        // have to come in the order of the commands.
        QTest::newRow("commands in one segment")
            << QByteArrayList{"SYST\r\nNOOP\nPWD\r\n"}
            << QStringList{u"215 UNIX Type: L8"_s, u"200 OK."_s, u"257 \"/\" is current directory."_s};
        // The two letters after the first line must be kept and joined with the next segment.
        // Taken as commands of their own, the halves would be unknown and bring 502 instead of the
        // reply to SYST.
        QTest::newRow("a line and a half")
            << QByteArrayList{"NOOP\r\nSY", "ST\r\n"} << QStringList{u"200 OK."_s, u"215 UNIX Type: L8"_s};
    }
    void framing()
    {
        QFETCH(QByteArrayList, segments);
        QFETCH(QStringList, replies);
        startServer();
        FtpClient client;
        connectGreeted(client);
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            client.sendRaw(segments[i]);
            // The pause lets a segment arrive by itself. Sent straight after one another, TCP
            // could deliver them as one and the split would not be tested.
            QTest::qWait(100);
        }
        client.sendRaw(segments.last());
        for (const QString &expected : replies) {
            QCOMPARE(client.reply(), expected);
        }
        // A fragment answered as a command of its own would show up here as an extra reply.
        QVERIFY(client.silentFor(100));
    }

    void lineLength_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("closes");
        // The carriage return counts.
        const QByteArray longest(FtpSession::kMaxCommandLineBytes - 1, 'X');
        // The letters are one fewer than the limit and the carriage return makes up the
        // difference, so this line has exactly the longest length allowed. It is read whole and is
        // merely an unknown command; one more letter goes over the limit and ends the session.
        QTest::newRow("longest line") << longest + "\r\n" << u"502 Command not implemented."_s << false;
        QTest::newRow("one byte too long") << longest + "X\r\n" << u"500 Command line too long."_s << true;
        // The line never ends here, so the limit has to act on the bytes received so far and
        // cannot wait for a complete line.
        QTest::newRow("1 MiB without a line feed")
            << QByteArray(1024 * 1024, 'A') << u"500 Command line too long."_s << true;
    }
    void lineLength()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QFETCH(bool, closes);
        startServer();
        FtpClient client;
        connectGreeted(client);
        client.sendRaw(bytes);
        // The 500 must reach the client before the close, even while a megabyte is still on its
        // way to the server.
        QCOMPARE(client.reply(), expected);
        if (closes) {
            QVERIFY(client.closedWithin(kWait));
            QTRY_COMPARE_WITH_TIMEOUT(_server->sessionCount(), 0, kWait);
        } else {
            QCOMPARE(client.command("NOOP"), u"200 OK."_s);
        }
    }

    // ---- confinement ---------------------------------------------------------------------------

    // With a data connection ready, so that a leak would show as bytes.
    void outsideTheRoot_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("expected");
        // OUTSIDE stands for the folder that holds the root (known only once the test runs).
        const QList<QByteArray> ways{"../secret.txt",     "/../secret.txt",     "sub/../../secret.txt",
                                     "..\\secret.txt",    "OUTSIDE/secret.txt", "/OUTSIDE/secret.txt",
                                     "escape/secret.txt", "/escape/secret.txt", "leak.txt",
                                     "sub/../leak.txt"};
        // The reply is the same as for a file that does not exist, so it does not reveal that
        // something lies behind the path.
        for (const QByteArray &way : ways) {
            QTest::newRow(("RETR " + way).constData()) << "RETR " + way << u"550 File not found."_s;
            QTest::newRow(("SIZE " + way).constData()) << "SIZE " + way << u"550 File not found."_s;
        }
        for (const QByteArray &way : {QByteArray("escape"), QByteArray("/escape"), QByteArray(".."),
                                      QByteArray("OUTSIDE"), QByteArray("/OUTSIDE")}) {
            QTest::newRow(("CWD " + way).constData()) << "CWD " + way << u"550 Failed to change directory."_s;
        }
        // The three links are refused as targets, alias.txt too although it leads to a file inside
        // the root. The path with a folder named made must not create that folder outside either.
        for (const QByteArray &way :
             {QByteArray("../new.txt"), QByteArray("escape/new.txt"), QByteArray("escape/made/new.txt"),
              QByteArray("leak.txt"), QByteArray("dangling"), QByteArray("alias.txt"),
              QByteArray("/OUTSIDE/new.txt")}) {
            QTest::newRow(("STOR " + way).constData()) << "STOR " + way << u"553 Invalid path."_s;
        }
    }
    void outsideTheRoot()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, expected);
        // The temporary folder's path is absolute, so the word becomes the real location of the
        // secret file, and with a slash before it the same path with two slashes. Both have to be
        // treated as lying below the root.
        command.replace("OUTSIDE", _dir->path().toUtf8());
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        auto data = passiveData(client);
        QVERIFY(data);
        QCOMPARE(client.command(command), expected);
        // Shows that a refused CWD did not move the session, and that the refused command sent no
        // second reply, which would be read here.
        QCOMPARE(client.command("PWD"), u"257 \"/\" is current directory."_s);
        QVERIFY(data->bytesAvailable() == 0);
        // The data connection was never used and is still there for the next transfer.
        QCOMPARE(client.transfer("RETR file.txt"), u"150 Opening data connection.\n226 Transfer complete."_s);
        QCOMPARE(readToEnd(*data), QByteArray("hello"));
        // A refused upload must not have swapped a link for a regular file either. The check of
        // file.txt below covers a write that went through alias.txt.
        QVERIFY(QFileInfo(path(u"leak.txt"_s)).isSymLink());
        QVERIFY(QFileInfo(path(u"dangling"_s)).isSymLink());
        QVERIFY(QFileInfo(path(u"alias.txt"_s)).isSymLink());
        QCOMPARE(readAll(path(u"file.txt"_s)), QByteArray("hello"));
        QCOMPARE(client.command("SIZE alias.txt"), u"213 5"_s);
    }

    // ---- data connections ----------------------------------------------------------------------

    void passiveAnnouncesTheAddressReached_data()
    {
        QTest::addColumn<QHostAddress>("address");
        QTest::newRow("127.0.0.1") << QHostAddress(u"127.0.0.1"_s);
        QTest::newRow("127.0.0.2") << QHostAddress(u"127.0.0.2"_s);
    }
    void passiveAnnouncesTheAddressReached()
    {
        QFETCH(QHostAddress, address);
        startServer();
        FtpClient client;
        QVERIFY(client.connect(port(), address, address));
        QVERIFY(client.login());
        const auto [host, dataPort] = client.passive();
        // The PASV reply has to name the address this client connected to; a fixed one would be
        // wrong for one of the two rows.
        QCOMPARE(host, address);
        // The data connection comes from the same address as the control connection, as the server
        // refuses data connections from another host.
        auto data = connectData(dataPort, address, address);
        QVERIFY(data && data->state() == QAbstractSocket::ConnectedState);
        QCOMPARE(client.transfer("NLST"), u"150 Opening data connection.\n226 Transfer complete."_s);
        QVERIFY(readToEnd(*data).contains("file.txt\n"));
    }

    void dataConnectionFromAnotherHostIsRefused()
    {
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        const auto [host, dataPort] = client.passive();
        // The stranger connects first, while the client has not yet opened its own data
        // connection, so the server meets the wrong one before the right one.
        auto thief = connectData(dataPort, kOtherHost);
        QVERIFY(thief);
        client.send("RETR file.txt");
        QCOMPARE(client.reply(), u"150 Opening data connection."_s);
        // The thief is turned away and the wait goes on for the client.
        QCOMPARE(readToEnd(*thief), QByteArray());
        // Neither 226 nor 426 may come yet: turning the stranger away must not count as the end of
        // the transfer.
        QVERIFY(client.silentFor(200));
        auto data = connectData(dataPort);
        QVERIFY(data);
        QCOMPARE(client.reply(), u"226 Transfer complete."_s);
        QCOMPARE(readToEnd(*data), QByteArray("hello"));
    }

    void failedDataConnections_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::newRow("nobody connects to the passive port") << QByteArray("PASV");
        QTest::newRow("nobody listens on the active port") << QByteArray("PORT");
        // The port works out to 300 × 256 + 1 = 76801, above 65535. PORT itself is still answered
        // with success, and the failure appears only when the transfer tries to connect.
        QTest::newRow("active port out of range") << QByteArray("PORT 127,0,0,1,300,1");
    }
    void failedDataConnections()
    {
        QFETCH(QByteArray, setup);
        // The short first timeout bounds the wait for a data connection nobody opens, so the first
        // row ends after 300 ms and not after 5 s.
        QVERIFY(startAndLogIn({300ms, kShortDelay}));
        FtpClient &client = *_client;
        if (setup == "PORT") {
            // A port that was just free.
            QTcpServer probe;
            // Port 0 makes the system pick a free port. Once the probe is closed nothing listens
            // there, so the server's connection to it is refused.
            QVERIFY(probe.listen(kClient, 0));
            const quint16 closed = probe.serverPort();
            probe.close();
            // PORT carries the port as two numbers, the quotient and the remainder of a division
            // by 256: 50001 would be sent as 195,81, since 195 × 256 + 81 = 50001.
            setup =
                "PORT 127,0,0,1," + QByteArray::number(closed / 256) + ',' + QByteArray::number(closed % 256);
        }
        // The setup succeeds in all three rows; what is wrong with it shows only in the reply to
        // the transfer.
        QVERIFY(client.command(setup).startsWith(u"2"_s));
        QCOMPARE(client.transfer("LIST"),
                 u"150 Opening data connection.\n426 Connection closed; transfer aborted."_s);
        // The session goes on, and the failed attempt used up the PASV or PORT.
        QCOMPARE(client.command("NOOP"), u"200 OK."_s);
        QCOMPARE(client.transfer("NLST"), u"150 Opening data connection.\n425 Use PASV or PORT first."_s);
    }

    void onePassiveListenerPerTransfer()
    {
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        const auto [host, dataPort] = client.passive();
        auto data = connectData(dataPort);
        QCOMPARE(client.transfer("LIST"), u"150 Opening data connection.\n226 Transfer complete."_s);
        readToEnd(*data);
        QCOMPARE(client.transfer("LIST"), u"150 Opening data connection.\n425 Use PASV or PORT first."_s);
        // And the old port no longer takes connections.
        auto late = connectData(dataPort);
        // A missing socket and one that is not connected both count as refused.
        QVERIFY(!late || late->state() != QAbstractSocket::ConnectedState);
    }

    void listing()
    {
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        auto data = passiveData(client);
        // The argument looks like an option of the ls command, which clients often send. It must
        // not be taken for the name of a file or folder.
        QCOMPARE(client.transfer("LIST -la"), u"150 Opening data connection.\n226 Transfer complete."_s);
        // The size of a folder depends on the file system, so it is read from the disk and not
        // written into the expected text.
        const QString folderSize = QString::number(QFileInfo(path(u"sub"_s)).size());
        // The links that lead out are named but not followed: no size or type from outside.
        QCOMPARE(QString::fromUtf8(readToEnd(*data)), u"-rw-r--r-- 1 owner group 5 Jan 01 00:00 alias.txt\n"
                                                      "-rw-r--r-- 1 owner group 0 Jan 01 00:00 dangling\n"
                                                      "-rw-r--r-- 1 owner group 0 Jan 01 00:00 escape\n"
                                                      "-rw-r--r-- 1 owner group 5 Jan 01 00:00 file.txt\n"
                                                      "-rw-r--r-- 1 owner group 0 Jan 01 00:00 leak.txt\n"
                                                      "drwxr-xr-x 1 owner group "_s +
                                                          folderSize + u" Jan 01 00:00 sub\n"_s);
        // The data connection is opened before the folder changes. It has to stay usable, and NLST
        // must list the folder that is current when it runs, not the one at the time of PASV.
        data = passiveData(client);
        QCOMPARE(client.command("CWD sub"), u"250 Directory changed."_s);
        QCOMPARE(client.transfer("NLST"), u"150 Opening data connection.\n226 Transfer complete."_s);
        QCOMPARE(readToEnd(*data), QByteArray("deeper\n"));
    }

    void storeCreatesMissingFolders()
    {
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        QCOMPARE(client.command("CWD sub"), u"250 Directory changed."_s);
        auto data = passiveData(client);
        // Neither new nor inner exists yet. The path is relative, so they have to appear under
        // sub, as the file check below confirms.
        QCOMPARE(client.command("STOR new/inner/up.bin"), u"150 Opening data connection."_s);
        data->write("uploaded");
        // Closing the data connection is what marks the end of an upload; the 226 can come only
        // after it.
        data->disconnectFromHost();
        QCOMPARE(client.reply(), u"226 Transfer complete."_s);
        QCOMPARE(readAll(path(u"sub/new/inner/up.bin"_s)), QByteArray("uploaded"));
        QCOMPARE(client.command("SIZE /sub/new/inner/up.bin"), u"213 8"_s);
    }

    // ---- real clients --------------------------------------------------------------------------

    void realClients_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("mode");
        for (const QString &client : {u"ftplib"_s, u"curl"_s}) {
            // Two clients in two modes make four rows. In the port mode the server is the side
            // that opens the data connection.
            for (const QString &mode : {u"pasv"_s, u"port"_s}) {
                QTest::newRow(qPrintable(client + u' ' + mode)) << client << mode;
            }
        }
    }
    void realClients()
    {
        QFETCH(QString, client);
        QFETCH(QString, mode);
        startServer();
        // Large enough that both sides wait on each other many times.
        const QByteArray payload = randomBytes(6 * 1024 * 1024 + 123);
        writeAll(path(u"big.bin"_s), payload);
        QTemporaryDir scratch;
        const QString local = scratch.filePath(u"local.bin"_s);
        const QString host = u"127.0.0.1"_s;
        // The password contains a space, which a URL has to carry as %20. The following arg() for
        // the port sees that as a marker numbered 20, but fills %4, because it replaces the lowest
        // number first.
        const QString url =
            u"ftp://%1:%2@%3:%4/"_s.arg(kUser, QString(kPassword).replace(u' ', u"%20"_s), host).arg(port());
        // The order of the paths follows the direction of the copy: remote then local for retr,
        // local then remote for stor. The two listing actions take none.
        const auto run = [&](const QString &action, const QStringList &paths) {
            if (client == u"ftplib"_s) {
                return runProgram(u"python3"_s,
                                  QStringList{QStringLiteral(FTP_CLIENT_SCRIPT), host,
                                              QString::number(port()), kUser, kPassword, mode, action} +
                                      paths);
            }
            // curl asks for EPSV or EPRT first and must fall back to PASV or PORT after the 502.
            QStringList arguments{u"-sS"_s, u"--max-time"_s, u"60"_s, u"--ftp-method"_s, u"nocwd"_s};
            // The address given to --ftp-port is the one curl listens on for the server's
            // connection. Without the option curl uses passive mode.
            if (mode == u"port"_s) {
                arguments << u"--ftp-port"_s << host;
            }
            if (action == u"retr"_s) {
                arguments << url + paths[0] << u"-o"_s << paths[1];
            } else if (action == u"stor"_s) {
                arguments << u"-T"_s << paths[0] << url + paths[1];
            } else {
                arguments << (action == u"nlst"_s ? QStringList{u"-l"_s} : QStringList{}) << url;
            }
            return runProgram(u"curl"_s, arguments);
        };

        auto result = run(u"retr"_s, {u"big.bin"_s, local});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QVERIFY(readAll(local) == payload);

        // The folders up and two do not exist. With nocwd curl sends the whole path in one command
        // instead of walking through them, so the server has to create them as part of the upload.
        result = run(u"stor"_s, {local, u"up/two/copy.bin"_s});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QVERIFY(readAll(path(u"up/two/copy.bin"_s)) == payload);

        result = run(u"list"_s, {});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        // The size is that of the payload: 6 × 1024 × 1024 + 123 = 6291579 bytes.
        QVERIFY2(result.out.contains("-rw-r--r-- 1 owner group 6291579 Jan 01 00:00 big.bin"),
                 result.out.constData());

        result = run(u"nlst"_s, {});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QVERIFY2(result.out.split('\n').contains("file.txt"), result.out.constData());
        // The clients have exited by now, so their sessions must be gone as well. That takes a
        // moment, hence the polling.
        QTRY_COMPARE_WITH_TIMEOUT(_server->sessionCount(), 0, kWait);
    }

    // ---- what one client may hold -----------------------------------------------------------

    // Past its address's share, or past all clients' share with every session logged in, a
    // connection gets 421 and is closed; the sessions already open go on, and a freed place is taken
    // again.
    void sessionCaps_data()
    {
        QTest::addColumn<int>("perAddress");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("refusal");
        // Three sessions are opened in both rows. In the first they reach the limit of 3 per
        // address with 64 places in all; in the second they fill all 3 places while the address
        // could hold 8. So only one limit is met at a time.
        QTest::newRow("per address") << 3 << 64 << u"421 Too many connections from your address."_s;
        QTest::newRow("in total") << 8 << 3 << u"421 Too many users, try again later."_s;
    }
    void sessionCaps()
    {
        QFETCH(int, perAddress);
        QFETCH(int, total);
        QFETCH(QString, refusal);
        auto limits = testLimits();
        limits.sessionsPerAddress = perAddress;
        limits.sessions = total;
        startServer({5s, kShortDelay}, limits);
        std::vector<std::unique_ptr<FtpClient>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<FtpClient>());
            QVERIFY(held.back()->connect(port()));
            // The sessions have to be logged in: one that is not could be closed to make room for
            // a connection from another address, and nobody would be refused.
            QVERIFY(held.back()->login());
        }
        QCOMPARE(_server->sessionCount(), 3);
        FtpClient extra;
        QVERIFY(extra.connect(port()));
        QCOMPARE(extra.reply(), refusal);
        QVERIFY(extra.closedWithin(kWait));
        QCOMPARE(_server->sessionCount(), 3);
        // Another address is refused only when all places are taken.
        FtpClient other;
        QVERIFY(other.connect(port(), kOtherHost, kClient));
        // With places left, a different address is greeted although the first one has used up its
        // share. A total of 3 marks the row in which the server itself is full.
        QCOMPARE(other.reply(), total == 3 ? refusal : u"220 Kestrelink FTP ready."_s);
        // The sessions held still work, and one that ends frees its place.
        QCOMPARE(held[0]->command("USER kestrelink"), u"331 Password required."_s);
        QCOMPARE(held[0]->command("PASS " + kPassword.toUtf8()), u"230 Login successful."_s);
        QCOMPARE(held[1]->command("QUIT"), u"221 Goodbye."_s);
        QVERIFY(held[1]->closedWithin(kWait));
        // In the first row the session from the other address counts too: 3 + 1 - 1 = 3. In the
        // second it was refused, which leaves 3 - 1 = 2.
        QTRY_COMPARE_WITH_TIMEOUT(_server->sessionCount(), total == 3 ? 2 : 3, kWait);
        FtpClient again;
        QVERIFY(again.connect(port()));
        QCOMPARE(again.reply(), u"220 Kestrelink FTP ready."_s);
    }

    // All places taken by one host through several addresses: a newcomer from another address takes
    // the place of the oldest session that has not logged in, from the address that holds the most;
    // sessions that logged in keep theirs, and with all of them logged in the newcomer is refused.
    void fullServerMakesRoomForANewAddress_data()
    {
        // The address (127.0.0.10 + n) of each session held, in the order they connect; together they
        // take every place.
        QTest::addColumn<QList<int>>("held");
        // The sessions held that log in.
        QTest::addColumn<QList<int>>("loggedIn");
        // The session closed to make room; -1 when the newcomer is refused.
        QTest::addColumn<int>("givesWay");
        // .10 holds one, .11 three, .12 and .13 two each.
        const QList<int> uneven{0, 2, 1, 3, 1, 2, 1, 3};
        // Address .11 holds the sessions 2, 4 and 6, more than any other. The oldest of these is
        // 2, so it gives way, and not session 0, which is older but the only one of its address.
        QTest::newRow("from the address holding the most, not the oldest of all")
            << uneven << QList<int>{} << 2;
        // With the three sessions of .11 logged in, the most among the rest is two: .12 has 1 and
        // 5, .13 has 3 and 7. The tie goes to the oldest session, 1.
        QTest::newRow("sessions logged in keep their place") << uneven << QList<int>{2, 4, 6} << 1;
        QTest::newRow("all logged in: the newcomer is refused")
            << uneven << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << -1;
        // The real limits: eight addresses of one host, eight sessions each, none logging in.
        QList<int> eightByEight;
        // The addresses take turns, so .10 gets the sessions 0, 8, 16 and so on up to 56. Each
        // address ends up with eight, and in that tie the oldest of all, session 0, has to go.
        for (int i = 0; i < 64; ++i) {
            eightByEight << i % 8;
        }
        QTest::newRow("eight addresses fill 64 places") << eightByEight << QList<int>{} << 0;
    }
    void fullServerMakesRoomForANewAddress()
    {
        QFETCH(QList<int>, held);
        QFETCH(QList<int>, loggedIn);
        QFETCH(int, givesWay);
        auto limits = testLimits();
        // The limit equals the number of sessions held, so the next connection is the first to
        // find no place.
        limits.sessions = static_cast<int>(held.size());
        startServer({5s, kShortDelay}, limits);
        std::vector<std::unique_ptr<FtpClient>> clients;
        for (qsizetype i = 0; i < held.size(); ++i) {
            clients.push_back(std::make_unique<FtpClient>());
            FtpClient &client = *clients.back();
            QVERIFY(client.connect(port(), QHostAddress(u"127.0.0.%1"_s.arg(10 + held[i])), kClient));
            // Both branches wait for an answer before the next client connects. That fixes the
            // order in which the server sees the sessions, and the expected index depends on that
            // order.
            if (loggedIn.contains(static_cast<int>(i))) {
                QVERIFY(client.login());
            } else {
                QCOMPARE(client.reply(), u"220 Kestrelink FTP ready."_s);
            }
        }
        QCOMPARE(_server->sessionCount(), held.size());
        const QString full = u"421 Too many users, try again later."_s;
        FtpClient newcomer;
        QVERIFY(newcomer.connect(port(), QHostAddress(u"127.0.0.30"_s), kClient));
        if (givesWay < 0) {
            QCOMPARE(newcomer.reply(), full);
            QVERIFY(newcomer.closedWithin(kWait));
        } else {
            QVERIFY(newcomer.login());
            // The session that gives way is told why before it is closed, with the same text a
            // refused newcomer gets.
            QCOMPARE(clients[givesWay]->reply(), full);
            QVERIFY(clients[givesWay]->closedWithin(kWait));
            // One session left and one came, so the count settles at the full number again.
            QTRY_COMPARE_WITH_TIMEOUT(_server->sessionCount(), held.size(), kWait);
        }
        // Every other session is still served.
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (i != givesWay) {
                QCOMPARE(clients[i]->command("NOOP"), u"200 OK."_s);
            }
        }
    }

    // While fewer descriptors than the reserve are left, new control connections and data
    // connections are refused at once; once there are enough again, clients are served.
    void descriptorReserveRefusesConnections()
    {
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        // Puts the limit back however the test ends. It applies to the whole process, so the tests
        // that follow would otherwise run out of descriptors.
        struct Restore {
            rlimit limit;
            ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
        } restore{saved};
        rlimit tight = saved;
        // Leaves room for about 64 more descriptors than are open now, which is below the reserve.
        // Only the soft limit is lowered; the hard one stays, so the process may raise it again
        // without privileges.
        tight.rlim_cur = static_cast<rlim_t>(DescriptorBudget::openCount().value_or(0) + 64);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
        // The refusal ends the session that asked as well, not just its request for a data
        // connection.
        QCOMPARE(client.command("PASV"), u"421 Too many open connections, try again later."_s);
        QVERIFY(client.closedWithin(kWait));
        FtpClient refused;
        QVERIFY(refused.connect(port()));
        QCOMPARE(refused.reply(), u"421 Too many open connections, try again later."_s);
        QVERIFY(refused.closedWithin(kWait));
        QTRY_COMPARE_WITH_TIMEOUT(_server->sessionCount(), 0, kWait);
        // Restored by hand here because the last client needs it while the test is still running;
        // the guard setting the same value later changes nothing.
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
        FtpClient later;
        QVERIFY(later.connect(port()));
        QVERIFY(later.login());
    }

    void idleSessionsAreClosed_data()
    {
        QTest::addColumn<bool>("logIn");
        QTest::addColumn<QString>("expected");
        QTest::newRow("logged in, then idle") << true << u"421 Timeout."_s;
        QTest::newRow("never logs in") << false << u"421 Login timeout."_s;
    }
    void idleSessionsAreClosed()
    {
        QFETCH(bool, logIn);
        QFETCH(QString, expected);
        FtpSession::Timeouts timeouts{5s, kShortDelay};
        // Idle time is longer than login time, so the two rows cannot be confused: the reply text
        // and the earliest end differ.
        timeouts.idle = 3s;
        timeouts.login = 2s;
        startServer(timeouts);
        FtpClient client;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(client.connect(port()));
        if (logIn) {
            QVERIFY(client.login());
            // Commands keep it open past the idle time.
            for (int i = 0; i < 4; ++i) {
                // Four waits of 1 s add up to more than the 3 s of idle time, so the session lasts
                // only if each command starts that time again.
                QTest::qWait(1000);
                QCOMPARE(client.command("NOOP"), u"200 OK."_s);
            }
        } else {
            QCOMPARE(client.reply(), u"220 Kestrelink FTP ready."_s);
            // Commands do not: it had its time to log in.
            QCOMPARE(client.command("NOOP"), u"200 OK."_s);
        }
        QCOMPARE(client.reply(), expected);
        QVERIFY(client.closedWithin(kWait));
        // Logged in, the last command comes after at least 4 s and 3 s of silence follow: 7 s,
        // less 100 ms of slack. Without a login, the 2 s run from the connection and the NOOP does
        // not extend them.
        QVERIFY2(clock.elapsed() >= (logIn ? 6900 : 2000),
                 qPrintable(u"closed after %1 ms"_s.arg(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(_server->sessionCount(), 0, kWait);
    }

    // A data connection on which nothing moves is cut with 426; the session goes on.
    void stalledTransfersAreAborted_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("an upload that sends nothing") << QByteArray("STOR stalled.bin");
        QTest::newRow("a download never read") << QByteArray("RETR big.bin");
    }
    void stalledTransfersAreAborted()
    {
        QFETCH(QByteArray, command);
        if (command.startsWith("RETR")) {
            // More than the socket buffers on both sides hold.
            writeAll(path(u"big.bin"_s), randomBytes(32 * 1024 * 1024));
        }
        FtpSession::Timeouts timeouts{5s, kShortDelay};
        // Much shorter than the 5 s wait for a data connection, so it is the stall that ends the
        // transfer here.
        timeouts.dataStall = 500ms;
        QVERIFY(startAndLogIn(timeouts));
        FtpClient &client = *_client;
        auto data = passiveData(client);
        QVERIFY(data);
        // Reads nothing (a full receive buffer stops the sender).
        data->setReadBufferSize(1);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(client.command(command), u"150 Opening data connection."_s);
        QCOMPARE(client.reply(), u"426 Connection closed; transfer aborted."_s);
        QVERIFY(clock.elapsed() >= 450);
        // The server's close becomes visible only after the bytes still queued before it. The
        // buffer limit is therefore lifted and the socket drained until it reports the
        // disconnection.
        QVERIFY(QTest::qWaitFor(
            [&] {
                data->setReadBufferSize(0);
                data->readAll();
                return data->state() == QAbstractSocket::UnconnectedState;
            },
            kWait));
        QCOMPARE(client.command("NOOP"), u"200 OK."_s);
        // An upload cut short leaves nothing behind.
        QVERIFY(!QFileInfo::exists(path(u"stalled.bin"_s)));
    }

    // ---- listings ------------------------------------------------------------------------------

    // A folder larger than one batch comes out whole, each entry once, while the server goes on
    // answering another client.
    void largeListingIsComplete()
    {
        // Three full batches and a partial one, so that both the step from batch to batch and a
        // short last batch are covered.
        constexpr int kEntries = 3 * FtpListing::kBatchEntries + 17;
        QVERIFY(QDir().mkpath(path(u"many"_s)));
        QSet<QByteArray> names;
        for (int i = 0; i < kEntries; ++i) {
            const QString name = u"file %1.txt"_s.arg(i);
            // The temporary QFile is closed again at the end of the statement and leaves an empty
            // file, hence the size 0 expected in the LIST lines.
            QVERIFY(QFile(path(u"many/"_s + name)).open(QIODevice::WriteOnly));
            names.insert(name.toUtf8());
        }
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        QCOMPARE(client.command("CWD many"), u"250 Directory changed."_s);
        for (const QByteArray &command : {QByteArray("NLST"), QByteArray("LIST")}) {
            auto data = passiveData(client);
            QVERIFY(data);
            QCOMPARE(client.transfer(command), u"150 Opening data connection.\n226 Transfer complete."_s);
            QList<QByteArray> lines = readToEnd(*data).split('\n');
            // The listing ends with a line feed, so splitting leaves an empty last piece. Taking
            // it off also proves that the final line was complete.
            QCOMPARE(lines.takeLast(), QByteArray());
            // The count catches an entry listed twice, which the set below would swallow; the set
            // catches a missing or altered name.
            QCOMPARE(lines.size(), kEntries);
            QSet<QByteArray> seen;
            for (const QByteArray &line : lines) {
                // A LIST line carries the name after the time, and the text searched for is 6
                // characters long. The names contain a space themselves, so splitting at spaces
                // would cut them.
                seen.insert(command == "NLST" ? line : line.mid(line.indexOf("00:00 ") + 6));
                if (command == "LIST") {
                    QVERIFY2(line.startsWith("-rw-r--r-- 1 owner group 0 Jan 01 00:00 file "),
                             line.constData());
                }
            }
            QCOMPARE(seen, names);
        }
    }

    // ---- names and failed uploads --------------------------------------------------------------

    void namesWithLineBreaksAreRefused_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("STOR with CR") << QByteArray("STOR evil\rname.txt") << u"553 File name not allowed."_s;
        // The length is given because the constructor would otherwise stop at the NUL: 5 for the
        // command and its space, 4 + 1 + 8 for the name, 18 together.
        QTest::newRow("STOR with NUL")
            << QByteArray("STOR evil\0name.txt", 18) << u"553 File name not allowed."_s;
        // The part before the carriage return is a file that exists, so a name cut off at that
        // point would be served instead of refused.
        QTest::newRow("RETR with CR")
            << QByteArray("RETR file.txt\r.bak") << u"501 Invalid character in path."_s;
        QTest::newRow("SIZE with CR") << QByteArray("SIZE a\rb") << u"501 Invalid character in path."_s;
        QTest::newRow("CWD with CR") << QByteArray("CWD sub\rx") << u"501 Invalid character in path."_s;
    }
    void namesWithLineBreaksAreRefused()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, expected);
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        auto data = passiveData(client);
        // Hidden and System widen the listing to dot files, broken links and special files, so
        // that a stray entry of an unusual kind is noticed too.
        const auto entries = [&] {
            return QDir(_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                         QDir::System);
        };
        const QStringList before = entries();
        QCOMPARE(client.command(command), expected);
        QCOMPARE(entries(), before);
        // The CWD row begins with the name of a real folder; had it been cut at the carriage
        // return, the session would now be in sub.
        QCOMPARE(client.command("PWD"), u"257 \"/\" is current directory."_s);
    }

    // A full disk: the upload answers 452, removes what it wrote, and the session goes on.
    void uploadToAFullDiskLeavesNothing()
    {
        // A small file system of its own: the sandbox's mount namespace allows one.
        const QString small = _dir->filePath(u"small"_s);
        // The mount point has to be outside the served root but inside the temporary folder, where
        // cleanup() tolerates nothing extra. So both the skip below and the guard remove it.
        QVERIFY(QDir().mkpath(small));
        if (QProcess::execute(u"mount"_s,
                              {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=256k"_s, u"tmpfs"_s, small}) != 0) {
            QDir(small).removeRecursively();
            QSKIP("cannot mount a small tmpfs here (runs inside tests/support/sandbox)");
        }
        // Runs on an early return as well. The unmount comes first, as a folder cannot be removed
        // while something is mounted on it.
        struct Unmount {
            QString path;
            ~Unmount()
            {
                QProcess::execute(u"umount"_s, {path});
                QDir(path).removeRecursively();
            }
        } unmount{small};
        _server = std::make_unique<SimpleFtpServer>(FtpSession::Timeouts{5s, kShortDelay}, testLimits());
        // Serves the small file system instead of the usual root, which is why startAndLogIn() is
        // not used here.
        await(_server->start(kUser, kPassword, 0, small));
        FtpClient client;
        QVERIFY(client.connect(port()));
        QVERIFY(client.login());
        auto data = passiveData(client);
        QCOMPARE(client.command("STOR too-big.bin"), u"150 Opening data connection."_s);
        const QByteArray bytes = randomBytes(1024 * 1024);
        data->write(bytes);
        // The client has not closed its side, so this reply comes from the failed write: 1 MiB
        // cannot fit into 256 KiB.
        QCOMPARE(client.reply(), u"452 Insufficient storage space."_s);
        QVERIFY(!QFileInfo::exists(small + u"/too-big.bin"_s));
        // Room for a file that fits.
        data = passiveData(client);
        // Success here also shows that the space taken by the failed upload was given back and
        // that the session can start another transfer.
        QCOMPARE(client.command("STOR fits.bin"), u"150 Opening data connection."_s);
        data->write(bytes.left(1000));
        data->disconnectFromHost();
        QCOMPARE(client.reply(), u"226 Transfer complete."_s);
        QCOMPARE(readAll(small + u"/fits.bin"_s), bytes.left(1000));
    }

    // The client drops the data connection mid-transfer: a download is answered 426. An upload ends
    // with the client's close (226, the file kept); one cut by a reset is aborted (426, and no partial
    // file is left to be taken for a whole one).
    void dataConnectionDroppedMidTransfer_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("reply");
        QTest::newRow("download, closed")
            << QByteArray("RETR big.bin") << false << u"426 Connection closed; transfer aborted."_s;
        QTest::newRow("download, reset")
            << QByteArray("RETR big.bin") << true << u"426 Connection closed; transfer aborted."_s;
        QTest::newRow("upload, closed") << QByteArray("STOR cut.bin") << false << u"226 Transfer complete."_s;
        QTest::newRow("upload, reset")
            << QByteArray("STOR cut.bin") << true << u"426 Connection closed; transfer aborted."_s;
    }
    void dataConnectionDroppedMidTransfer()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, reset);
        QFETCH(QString, reply);
        writeAll(path(u"big.bin"_s), randomBytes(32 * 1024 * 1024));
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        auto data = passiveData(client);
        QVERIFY(data);
        // The download cannot end before the drop, however fast this machine reads.
        data->setReadBufferSize(2 * 1024 * 1024);
        QCOMPARE(client.command(command), u"150 Opening data connection."_s);
        if (command.startsWith("STOR")) {
            data->write(randomBytes(1024 * 1024));
            // Waits until the socket has handed its bytes to the system; abort() would throw away
            // what is still queued in it.
            QVERIFY(QTest::qWaitFor([&] { return data->bytesToWrite() == 0; }, kWait));
        } else {
            // More than 1 MiB has arrived, and the 2 MiB read buffer holds the rest back, so the
            // transfer is certainly in the middle of its 32 MiB.
            QVERIFY(QTest::qWaitFor([&] { return data->bytesAvailable() > 1024 * 1024; }, kWait));
        }
        QTest::qWait(50);
        if (reset) {
            // Lingering switched on with a time of zero makes the close that follows send a reset
            // in place of the normal end of the connection.
            const linger now = {1, 0};
            ::setsockopt(static_cast<int>(data->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        data->abort();
        QCOMPARE(client.reply(), reply);
        QCOMPARE(client.command("NOOP"), u"200 OK."_s);
        // Holds for downloads too: they are answered 426 and never create cut.bin, so both sides
        // are false. For uploads the file must exist exactly when the reply was 226.
        QCOMPARE(QFileInfo::exists(path(u"cut.bin"_s)), reply.startsWith(u"226"_s));
    }

    // Bytes that reached the data connection before STOR (read by the server's socket meanwhile) come
    // first in the file, then the rest.
    void uploadSentBeforeTheCommand()
    {
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        auto data = passiveData(client);
        QVERIFY(data);
        const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 17);
        const QByteArray first = bytes.left(100 * 1024);
        data->write(first);
        // The first part must have left the client, and the pause after it gives it time to
        // arrive, before STOR is sent; otherwise the bytes would not be early.
        QVERIFY(QTest::qWaitFor([&] { return data->bytesToWrite() == 0; }, kWait));
        QTest::qWait(100);
        QCOMPARE(client.command("STOR early.bin"), u"150 Opening data connection."_s);
        data->write(bytes.mid(first.size()));
        data->disconnectFromHost();
        QCOMPARE(client.reply(), u"226 Transfer complete."_s);
        // Compares the content and not just the size, so a lost, doubled or misplaced first part
        // fails.
        QCOMPARE(readAll(path(u"early.bin"_s)), bytes);
    }

    // ---- password guessing across sessions and addresses --------------------------------------

    // Parallel sessions from one address share its wait: the guesses are answered one after another
    // with growing delays, while the right password from another address logs in at once.
    void guessesFromOneAddressAreSerialised()
    {
        // With a first delay of 250 ms the waits of four failures are long enough to be told apart
        // from a single one.
        startServer({5s, 250ms});
        constexpr int kGuessers = 4;
        std::vector<std::unique_ptr<FtpClient>> guessers;
        for (int i = 0; i < kGuessers; ++i) {
            guessers.push_back(std::make_unique<FtpClient>());
            // Each guesser is greeted and past USER before the clock starts, so only the passwords
            // are timed and they go out together.
            connectGreeted(*guessers.back());
            QCOMPARE(guessers.back()->command("USER kestrelink"), u"331 Password required."_s);
        }
        QElapsedTimer clock;
        clock.start();
        for (auto &guesser : guessers) {
            guesser->send("PASS wrong");
        }
        // Meanwhile another address logs in without waiting behind them: before the last guess is
        // answered (after 3.75 s at the earliest).
        FtpClient user;
        QVERIFY(user.connect(port(), kOtherHost, kClient));
        QVERIFY(user.login());
        // Counts the guessers that have a reply waiting, without pausing for one. Fewer than four
        // means the login got through while guesses were still held back.
        const auto answered = std::count_if(guessers.begin(), guessers.end(),
                                            [](const auto &guesser) { return !guesser->silentFor(0); });
        QVERIFY2(answered < kGuessers, qPrintable(u"the right password was answered after all guesses, "
                                                  "%1 ms"_s.arg(clock.elapsed())));
        // Reading them one by one is enough: whatever order they come in, the time checked
        // afterwards is that of the last.
        for (auto &guesser : guessers) {
            QCOMPARE(guesser->reply(), u"530 Login incorrect."_s);
        }
        // 250 + 500 + 1000 + 2000 ms, one after another: not all four after 250 ms.
        QVERIFY2(clock.elapsed() >= 3650,
                 qPrintable(u"four guesses answered after %1 ms"_s.arg(clock.elapsed())));
    }

    // Many addresses together get no more than the overall bound of answers to wrong passwords.
    void guessesFromManyAddressesAreBounded()
    {
        auto limits = testLimits();
        // Four a second puts the answers 250 ms apart. Twelve answers have eleven gaps between
        // them, and 11 × 250 ms = 2.75 s.
        limits.failedLoginsPerSecond = 4;
        startServer({5s, 10ms}, limits);
        constexpr int kAddresses = 12;
        std::vector<std::unique_ptr<FtpClient>> guessers;
        for (int i = 0; i < kAddresses; ++i) {
            // Each guesser has an address of its own and fails once, so the wait per address stays
            // at 10 ms and only the overall bound can explain a longer time.
            const QHostAddress from(u"127.0.1.%1"_s.arg(i + 1));
            guessers.push_back(std::make_unique<FtpClient>());
            QVERIFY(guessers.back()->connect(port(), from, kClient));
            QCOMPARE(guessers.back()->reply(), u"220 Kestrelink FTP ready."_s);
            QCOMPARE(guessers.back()->command("USER kestrelink"), u"331 Password required."_s);
        }
        QElapsedTimer clock;
        clock.start();
        for (auto &guesser : guessers) {
            guesser->send("PASS wrong");
        }
        for (auto &guesser : guessers) {
            QCOMPARE(guesser->reply(), u"530 Login incorrect."_s);
        }
        // Twelve answers at four a second take at least 2.75 s.
        QVERIFY2(clock.elapsed() >= 2700, qPrintable(u"answered in %1 ms"_s.arg(clock.elapsed())));
    }

    // ---- the server ----------------------------------------------------------------------------

    void restartDropsClients()
    {
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        QCOMPARE(_server->sessionCount(), 1);
        const int firstPort = port();
        // Starting a running server again on its own port works only if the old listener is let go
        // first. The new password tells this start from the first one.
        await(_server->start(kUser, u"another"_s, firstPort, _root));
        QVERIFY(client.closedWithin(kWait));
        QTRY_COMPARE_WITH_TIMEOUT(_server->sessionCount(), 0, kWait);
        QCOMPARE(_server->port().value_or(-1), firstPort);
        FtpClient next;
        QVERIFY(next.connect(port()));
        QVERIFY(next.login(kUser, u"another"_s));
    }

    void stopEndsTransfersAndIsHarmlessTwice()
    {
        QVERIFY(startAndLogIn());
        FtpClient &client = *_client;
        auto data = passiveData(client);
        QCOMPARE(client.command("STOR slow.bin"), u"150 Opening data connection."_s);
        data->write("partial");
        // Gives the upload time to begin, so that the stop meets a transfer under way.
        QTest::qWait(100);
        await(_server->stop());
        QVERIFY(!_server->isRunning());
        QVERIFY(!_server->port());
        QVERIFY(client.closedWithin(kWait));
        // The control connection and the data connection both have to end; the client closes
        // neither of them itself.
        QVERIFY(QTest::qWaitFor([&] { return data->state() == QAbstractSocket::UnconnectedState; }, kWait));
        QTRY_COMPARE_WITH_TIMEOUT(_server->sessionCount(), 0, kWait);
        // The second call finds nothing to stop and must simply finish.
        await(_server->stop());
        QVERIFY(!_server->isRunning());
    }

    void emptyPasswordStaysStopped()
    {
        _server = std::make_unique<SimpleFtpServer>();
        // An empty password is neither an error nor a server open to everyone: start() returns
        // without throwing and nothing listens.
        await(_server->start(kUser, QString(), 0, _root));
        QVERIFY(!_server->isRunning());
        QVERIFY(!_server->port());
    }

    void bindFailureRaisesSocketError()
    {
        QTcpServer taken;
        // Holds a port on all IPv4 addresses for the length of the test, so the server asked to
        // use that number cannot bind it.
        QVERIFY(taken.listen(QHostAddress::AnyIPv4, 0));
        _server = std::make_unique<SimpleFtpServer>();
        try {
            // The failure is raised while the start runs and has to come out of await() as an
            // exception that the caller can catch here.
            await(_server->start(kUser, kPassword, taken.serverPort(), _root));
            QFAIL("start on a taken port succeeded");
        } catch (const SocketError &error) {
            QVERIFY(!error.message().isEmpty());
        }
        // After the failed start the object must look stopped, with no port left over from the
        // attempt.
        QVERIFY(!_server->isRunning());
        QVERIFY(!_server->port());
    }
};

// Sockets, timers and processes need an event loop but no display, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestSimpleFtpServer)
#include "tst_simple_ftp_server.moc"
