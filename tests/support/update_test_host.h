#pragma once

// A download host on loopback for the updater tests: update_server.py over HTTPS, with a certificate
// for 127.0.0.1 from a certificate authority made for this run (trusted by nothing but the updater
// that is handed it), and over plain HTTP on a second port.
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

namespace testsupport {

using namespace Qt::StringLiterals;

class UpdateTestHost {
public:
    UpdateTestHost() = default;
    UpdateTestHost(const UpdateTestHost &) = delete;
    UpdateTestHost &operator=(const UpdateTestHost &) = delete;
    ~UpdateTestHost() { stop(); }

    // Publishes version 1.5.0 (build 13) in the feed, with this Linux installer at an address that
    // ends in `query` ("?slow" serves it in small pieces) and the notes, when given.
    void publishUpdate(const QByteArray &installer, const QString &query = {}, const std::string &notes = {})
    {
        writeAll(www(u"kestrelink-1.5.0.deb"_s), installer);
        kestrelink::Json feed{{"version", "1.5.0"}, {"versionCode", 13}};
        if (!notes.empty()) {
            feed["notes"] = notes;
        }
        feed["linux"] = {
            {"url", kestrelink::toStd(url(u"kestrelink-1.5.0.deb"_s + query))},
            {"fileName", "kestrelink-1.5.0.deb"},
            {"sha256", QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex().toStdString()},
            {"sizeBytes", installer.size()}};
        writeAll(www(u"kestrelink.json"_s), QByteArray::fromStdString(feed.dump()));
    }

    // Makes the certificates in `folder` and starts the host serving `folder`/www. Answers why it
    // could not, or nothing: a missing tool fails the suite rather than skipping it.
    QString start(const QString &folder)
    {
        const QDir dir(folder);
        _www = dir.filePath(u"www"_s);
        if (!QDir().mkpath(_www)) {
            return u"cannot create "_s + _www;
        }
        const QString ca = dir.filePath(u"ca.pem"_s), caKey = dir.filePath(u"ca.key"_s);
        const QString cert = dir.filePath(u"host.pem"_s), key = dir.filePath(u"host.key"_s);
        const QString request = dir.filePath(u"host.csr"_s), extensions = dir.filePath(u"host.ext"_s);
        writeAll(extensions, "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n"
                             "extendedKeyUsage=serverAuth\n");
        const QStringList newKey{u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                                 u"-nodes"_s};
        const QList<QStringList> steps{
            QStringList{u"req"_s, u"-x509"_s} + newKey +
                QStringList{u"-keyout"_s, caKey, u"-out"_s, ca, u"-days"_s, u"2"_s, u"-subj"_s,
                            u"/CN=Kestrelink test CA"_s},
            QStringList{u"req"_s} + newKey +
                QStringList{u"-keyout"_s, key, u"-out"_s, request, u"-subj"_s, u"/CN=127.0.0.1"_s},
            {u"x509"_s, u"-req"_s, u"-in"_s, request, u"-CA"_s, ca, u"-CAkey"_s, caKey, u"-CAcreateserial"_s,
             u"-out"_s, cert, u"-days"_s, u"2"_s, u"-extfile"_s, extensions},
        };
        for (const QStringList &step : steps) {
            if (const QString error = run(u"openssl"_s, step); !error.isEmpty()) {
                return error;
            }
        }
        _authority = QSslCertificate::fromPath(ca);
        if (_authority.size() != 1) {
            return u"openssl made no certificate authority"_s;
        }

        if (QStandardPaths::findExecutable(u"python3"_s).isEmpty()) {
            return u"python3 is not installed (scripts/setup installs it)"_s;
        }
        QObject::connect(&_server, &QProcess::readyReadStandardOutput, &_server, [this] {
            while (_server.canReadLine()) {
                _requests << QString::fromUtf8(_server.readLine()).trimmed();
            }
        });
        _server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _server.start(u"python3"_s, {QStringLiteral(UPDATE_SERVER_SCRIPT), cert, key, _www});
        if (!QTest::qWaitFor(
                [this] { return !_requests.isEmpty() || _server.state() == QProcess::NotRunning; },
                kStartMs) ||
            _requests.isEmpty()) {
            return u"update_server.py did not start"_s;
        }
        const QStringList ports = _requests.takeFirst().split(u' ');
        if (ports.size() != 3 || ports[0] != u"ports"_s) {
            return u"update_server.py said: "_s + ports.join(u' ');
        }
        _httpsPort = static_cast<quint16>(ports[1].toUInt());
        _httpPort = static_cast<quint16>(ports[2].toUInt());
        return {};
    }

    void stop()
    {
        if (_server.state() == QProcess::NotRunning) {
            return;
        }
        _server.closeWriteChannel(); // the host ends when its input does
        if (!_server.waitForFinished(5000)) {
            _server.kill();
            _server.waitForFinished(1000);
        }
    }

    // Where a file is published.
    QString www(const QString &name) const { return QDir(_www).filePath(name); }
    // The address of a path (with any query) on the host: HTTPS unless asked otherwise.
    QString url(const QString &path, bool plain = false) const
    {
        return u"%1://127.0.0.1:%2/%3"_s.arg(plain ? u"http"_s : u"https"_s)
            .arg(plain ? _httpPort : _httpsPort)
            .arg(path);
    }
    const QList<QSslCertificate> &authority() const { return _authority; }

    // The requests so far, one "request SCHEME PATH USER-AGENT" each.
    const QStringList &requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }
    int requestsFor(const QString &path) const
    {
        int count = 0;
        for (const QString &line : _requests) {
            count += line.section(u' ', 2, 2) == u'/' + path ? 1 : 0;
        }
        return count;
    }

private:
    static constexpr int kStartMs = 20000;
    static constexpr int kToolMs = 30000;

    // Runs a program to its end; answers its error output, empty on success.
    static QString run(const QString &program, const QStringList &arguments)
    {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            return program + u" is not installed (scripts/setup installs it)"_s;
        }
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(kToolMs)) {
            process.kill();
            process.waitForFinished(1000);
            return program + u" did not finish in time"_s;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            return program + u": "_s + QString::fromLocal8Bit(process.readAllStandardError());
        }
        return {};
    }

    QString _www;
    QProcess _server;
    QStringList _requests;
    QList<QSslCertificate> _authority;
    quint16 _httpsPort = 0;
    quint16 _httpPort = 0;
};

} // namespace testsupport
