#pragma once

#include "core/http/http_request.h"
#include "core/http/http_response.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The phone's receiving side of the transfer API, as the desktop sends files to it: offers answered
// at once or after a delay (or declined, or never), the status, the data with its offset, pause,
// resume and cancel in either direction, and a re-offer of a file held in part answered with the
// bytes held. It can also pause itself or stall at a byte count, so that a test can drive every turn
// of a send from outside. Received files go into the save folder, when one is given; there a file
// held in part is described beside its bytes, so that a phone started again over the same folder
// still answers its re-offer with the bytes held, as a phone app that was closed would.
class PhoneInbox {
public:
    using Json = nlohmann::ordered_json;

    struct Settings {
        QString saveDir;                           // empty: bytes are counted, not kept
        QString answer = QStringLiteral("accept"); // accept, reject or ignore
        int acceptAfterMs = 0;                     // 0: accepted in the offer's answer
        std::optional<qint64> pauseAt;             // the phone pauses once this many bytes are held
        std::optional<qint64> stallAt;             // the phone stops reading for `stallMs` at this count
        int stallMs = 60000;
    };

    explicit PhoneInbox(Settings settings);

    // Answers the transfer routes; none for any other path (the body is then left unread).
    QCoro::Task<std::optional<kestrelink::HttpResponse>> handle(kestrelink::HttpRequest &request);

private:
    struct Transfer {
        QString id;
        QString fileName;
        qint64 sizeBytes = 0;
        QString fromDeviceId;
        QString status; // pending, accepted, paused, complete, cancelled, declined
        qint64 held = 0;
        QString partPath;
        QString savedPath;
        QElapsedTimer offeredAt;
        bool pausedItself = false;
        bool stalled = false;
    };

    kestrelink::HttpResponse offer(const QByteArray &body);
    QCoro::Task<kestrelink::HttpResponse> data(QString id, kestrelink::HttpRequest &request);
    kestrelink::HttpResponse command(const QString &id, const QString &command);
    // The status word, with a pending offer turned accepted once its delay has passed.
    QString statusOf(Transfer &transfer) const;
    QString uniqueTarget(const QString &fileName) const;
    // The description of a file held in part: "<id>.offer.json" beside "<id>.part".
    QString describedPath(const QString &id) const;
    void describe(const Transfer &transfer) const;
    void restoreHeld();

    Settings _settings;
    QHash<QString, Transfer> _transfers;
    int _next = 0;
};
