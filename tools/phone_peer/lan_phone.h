#pragma once

#include "core/http/http_server.h"
#include "phone_inbox.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QSet>
#include <QString>
#include <QUdpSocket>

#include <nlohmann/json.hpp>

#include <memory>

// The phone as it sits on the LAN: visible to discovery (UDP announce and GET /api/v1/discover),
// and answering the desktop's nearby invites the way its user is told to.
class LanPhone {
public:
    using Json = nlohmann::ordered_json;

    struct Settings {
        QString deviceId;
        QString name;
        QString platform;
        int httpPort = 5656;
        bool answerUdp = true;
        QString answer = QStringLiteral("accept"); // accept, reject or ignore
        int desktopPort = 5656;                    // when an invite arrives only over HTTP
        PhoneInbox::Settings inbox;                // files sent to the phone
    };

    explicit LanPhone(Settings settings);

    // Serves for `seconds`, then answers 0; 2 when a port cannot be bound.
    QCoro::Task<int> serve(int seconds);

    // Sends the discover probe to `host` (a broadcast address works) and prints each announce that
    // comes back within `waitMs`.
    static QCoro::Task<int> probe(QString host, int waitMs);

private:
    void readDatagrams();
    QCoro::Task<kestrelink::HttpResponse> handle(kestrelink::HttpRequest &request);
    QCoro::Task<> answerInvite(QString requestId, QHostAddress desktop, int desktopPort);

    Settings _settings;
    QUdpSocket _udp;
    std::unique_ptr<kestrelink::HttpServer> _http;
    QSet<QString> _answered;
    PhoneInbox _inbox;
};
