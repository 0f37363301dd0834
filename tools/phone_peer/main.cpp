/*
 * Turns a command line into a command and its options, runs them on a PhonePeer inside the Qt
 * event loop, and returns the peer's result as the exit code. The first argument is the command, a
 * file path may follow for two of the commands, and the rest are flags. Mistakes in the arguments
 * end the program with 2 before a peer is created.
 */
#include "phone_peer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {
// A plain function rather than a lambda: its frame holds its own copies of what it needs.
QCoro::Task<> runAndExit(PhonePeer &peer, QString command, PhonePeer::Options options, int &exitCode)
{
    // The result is stored first and then passed to exit(), which ends exec() in main; main
    // returns the stored value.
    exitCode = co_await peer.run(command, std::move(options));
    QCoreApplication::exit(exitCode);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "%s", qPrintable(PhonePeer::usage()));
        return 2;
    }
    const QString command = args.takeFirst();
    PhonePeer::Options options;
    // The path is optional. An argument that starts with "--" is left in the list and read as a
    // flag.
    if ((command == QStringLiteral("send") || command == QStringLiteral("stream")) && !args.isEmpty() &&
        !args.first().startsWith(QStringLiteral("--"))) {
        options.filePath = args.takeFirst();
    }
    // Flags without a value are handled first and skip the rest of the loop. The others take the
    // next argument, so "--offset 100 --chunked" is read at indexes 0 and 2. When a flag is
    // repeated, the last value wins.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &flag = args[i];
        if (flag == QStringLiteral("--chunked")) {
            options.chunked = true;
            continue;
        }
        if (flag == QStringLiteral("--no-udp")) {
            options.answerUdp = false;
            continue;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "phone_peer: %s needs a value\n", qPrintable(flag));
            return 2;
        }
        // The next argument is taken whatever it looks like, even when it starts with "--".
        const QString &value = args[++i];
        if (flag == QStringLiteral("--host")) {
            options.host = value;
            // Kept apart from the value, so that a host that was given can be told from the
            // default.
            options.hostGiven = true;
        } else if (flag == QStringLiteral("--port")) {
            options.port = value.toInt();
        } else if (flag == QStringLiteral("--device-id")) {
            options.deviceId = value;
        } else if (flag == QStringLiteral("--name")) {
            options.name = value;
        } else if (flag == QStringLiteral("--platform")) {
            options.platform = value;
        } else if (flag == QStringLiteral("--code")) {
            options.code = value;
        } else if (flag == QStringLiteral("--token")) {
            options.token = value;
        } else if (flag == QStringLiteral("--qr")) {
            options.qr = value;
        } else if (flag == QStringLiteral("--as")) {
            options.sendAs = value;
        } else if (flag == QStringLiteral("--offset")) {
            // Read as 64 bits: a number above 2147483647 would come back as 0 from toInt(). Text
            // that is no number gives 0 in both.
            options.offset = value.toLongLong();
        } else if (flag == QStringLiteral("--pause-after")) {
            options.pauseAfter = value.toLongLong();
        } else if (flag == QStringLiteral("--cancel-after")) {
            options.cancelAfter = value.toLongLong();
        } else if (flag == QStringLiteral("--answer")) {
            options.answer = value;
        } else if (flag == QStringLiteral("--to")) {
            options.toDeviceId = value;
        } else if (flag == QStringLiteral("--seconds")) {
            options.seconds = value.toInt();
        } else if (flag == QStringLiteral("--desktop-port")) {
            options.desktopPort = value.toInt();
        } else if (flag == QStringLiteral("--save")) {
            options.saveDir = value;
        } else if (flag == QStringLiteral("--accept-after")) {
            options.acceptAfterMs = value.toInt();
        } else if (flag == QStringLiteral("--pause-at")) {
            options.pauseAt = value.toLongLong();
        } else if (flag == QStringLiteral("--stall-at")) {
            options.stallAt = value.toLongLong();
        } else if (flag == QStringLiteral("--parallel")) {
            options.parallel = value.toInt();
        } else if (flag == QStringLiteral("--accept-timeout")) {
            options.acceptTimeoutSeconds = value.toInt();
        } else {
            std::fprintf(stderr, "phone_peer: unknown option %s\n%s", qPrintable(flag),
                         qPrintable(PhonePeer::usage()));
            return 2;
        }
    }

    PhonePeer peer;
    // Stays 1 if the event loop ends before the command has stored its result.
    int exitCode = 1;
    // Started from within the event loop, because exit() has no effect before exec() runs. The
    // coroutine keeps references to peer and exitCode, which live in main until exec() has
    // returned.
    QTimer::singleShot(0, &app, [&] { runAndExit(peer, command, options, exitCode); });
    QCoreApplication::exec();
    return exitCode;
}
