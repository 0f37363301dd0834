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

// Runs phone_peer without blocking the event loop that serves it (at most two minutes).
inline QCoro::Task<PeerRun> runPeer(QStringList arguments)
{
    QProcess process;
    process.start(QStringLiteral(PHONE_PEER_PATH), arguments);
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

} // namespace testsupport
