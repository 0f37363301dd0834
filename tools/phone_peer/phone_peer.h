#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QUrl>

#include <optional>

#include <nlohmann/json.hpp>

// The phone app's side of the desktop's protocol, for tests and benchmarks: each command sends what
// the phone sends and prints one compact JSON line per step on standard output.
class PhonePeer {
public:
    using Json = nlohmann::ordered_json;

    struct Options {
        QString host = QStringLiteral("127.0.0.1");
        bool hostGiven = false;
        int port = 5656;
        QString deviceId = QStringLiteral("phone-peer-0001");
        QString name = QStringLiteral("Phone Peer");
        QString platform = QStringLiteral("android");
        QString code;
        QString token;
        QString qr;
        // send
        QString filePath;
        QString sendAs;
        qint64 offset = 0;
        std::optional<qint64> pauseAfter;
        std::optional<qint64> cancelAfter;
        bool chunked = false;
        int acceptTimeoutSeconds = 60;
        // serve, probe, request-pair
        bool answerUdp = true;
        QString answer = QStringLiteral("accept");
        QString toDeviceId;
        int seconds = 60;
        int desktopPort = 5656;
        // serve: files sent to the phone
        QString saveDir;
        int acceptAfterMs = 0;
        std::optional<qint64> pauseAt;
        std::optional<qint64> stallAt;
        // guess: requests in flight at once
        int parallel = 6;
    };

    // Runs one command ("discover", "pair", "unpair"); answers the process exit code.
    QCoro::Task<int> run(const QString &command, Options options);

    static QString usage();

private:
    struct Answer {
        int status = 0;
        Json body;
        QString error;
    };

    QCoro::Task<Answer> request(const QByteArray &method, const QUrl &url, const Json *body);
    QCoro::Task<int> discover(const Options &options);
    QCoro::Task<int> pair(Options options);
    QCoro::Task<int> unpair(const Options &options);
    QCoro::Task<int> send(const Options &options);
    QCoro::Task<int> stream(const Options &options);
    QCoro::Task<int> requestPair(const Options &options);
    QCoro::Task<int> guess(const Options &options);

    static QUrl url(const Options &options, const QString &path);
    static void print(const char *step, const Answer &answer, Json extra = Json::object());
};
