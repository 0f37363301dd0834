#pragma once

// curl as an FTP client, for tests of the FTP server as the application runs it.
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTest>

#include <optional>

namespace testsupport {

using namespace Qt::StringLiterals;

// A port that nothing listens on right now.
inline int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

// The names curl lists at the root of the FTP server, or none when it cannot log in or connect.
inline std::optional<QStringList> ftpListing(int port, const QString &user = u"kestrelink"_s,
                                             const QString &password = u"s3cret"_s)
{
    QProcess curl;
    curl.start(u"curl"_s, {u"-s"_s, u"--max-time"_s, u"10"_s, u"--list-only"_s, u"--user"_s,
                           user + u':' + password, u"ftp://127.0.0.1:%1/"_s.arg(port)});
    if (!curl.waitForStarted(5000)) {
        qWarning("curl is not installed (scripts/setup installs it)");
        return std::nullopt;
    }
    // The server runs on this thread's event loop: keep it turning while curl talks to it.
    for (int i = 0; i < 600 && curl.state() != QProcess::NotRunning; ++i) {
        QTest::qWait(25);
    }
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
        return std::nullopt;
    }
    QStringList names = QString::fromUtf8(curl.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (QString &name : names) {
        name = name.trimmed();
    }
    names.removeAll(QString());
    names.sort();
    return names;
}

} // namespace testsupport
