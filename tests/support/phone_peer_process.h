#pragma once

#include "core/utils/json_file.h"

#include <QCoroProcess>
#include <QProcess>
#include <QStringList>

namespace testsupport {

// One run of the phone peer program: its exit code and the JSON lines it printed.
struct PeerRun {
    int exitCode = -1;
    QList<kestrelink::Json> lines;

    const kestrelink::Json &last() const
    {
        static const kestrelink::Json none;
        return lines.isEmpty() ? none : lines.last();
    }
};

// The arguments that run `command` in host `host` of the simulated LAN (tests/support/sandbox lan).
inline QStringList onHost(int host, const QStringList &command)
{
    return QStringList{QStringLiteral("exec"), QString::number(host)} + command;
}

// Starts phone_peer here, or on the simulated LAN's host `host` when one is given.
inline void startPeer(QProcess &process, QStringList arguments, int host = 0)
{
    if (host == 0) {
        process.start(QStringLiteral(PHONE_PEER_PATH), arguments);
        return;
    }
    arguments.prepend(QStringLiteral(PHONE_PEER_PATH));
    process.start(qEnvironmentVariable("KESTRELINK_SANDBOX"), onHost(host, arguments));
}

// Runs phone_peer without blocking the event loop that serves it (at most two minutes).
inline QCoro::Task<PeerRun> runPeer(QStringList arguments, int host = 0)
{
    QProcess process;
    startPeer(process, std::move(arguments), host);
    co_await qCoro(process).waitForFinished(std::chrono::seconds(120));
    PeerRun run;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        co_return run;
    }
    run.exitCode = process.exitCode();
    for (const QByteArray &line : process.readAllStandardOutput().trimmed().split('\n')) {
        run.lines.append(kestrelink::Json::parse(line.begin(), line.end(), nullptr, false));
    }
    co_return run;
}

// A phone_peer that keeps running (`serve`) until the test ends.
class ServingPeer {
public:
    // Starts it and waits (at most ten seconds) for its "serving" line.
    ServingPeer(QStringList arguments, int host)
    {
        startPeer(_process, std::move(arguments), host);
        _process.waitForReadyRead(10000);
        ready = _process.readLine().contains("\"serving\"");
    }
    ~ServingPeer()
    {
        _process.kill();
        _process.waitForFinished(5000);
    }
    // Everything it printed so far, one JSON value per line.
    QList<kestrelink::Json> lines()
    {
        _printed += _process.readAllStandardOutput();
        QList<kestrelink::Json> result;
        for (const QByteArray &line : _printed.trimmed().split('\n')) {
            result.append(kestrelink::Json::parse(line.begin(), line.end(), nullptr, false));
        }
        return result;
    }

    bool ready = false;

private:
    QProcess _process;
    QByteArray _printed;
};

} // namespace testsupport
