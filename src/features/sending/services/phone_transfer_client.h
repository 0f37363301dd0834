#pragma once

#include "core/networking/lan_address_resolver.h"
#include "core/utils/json_file.h"
#include "features/sending/models/phone_transfer_offer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrelink {

// The desktop's client of the phone's own transfer API: offer a file, ask how the offer stands,
// upload the bytes, pause, resume or cancel, and ask the phone's discover route. Every request has a
// TCP connection of its own, written by hand and read until the phone closes it; the client keeps no
// state, so one instance serves every caller. Failures are thrown: `SocketError` for the connection
// (its text carries "connection refused", "connection closed", "timed out", "unreachable" or
// "os error"), `PhoneTransferError` for the phone's refusals and for stopped uploads.
class PhoneTransferClient {
public:
    // Which addresses may be asked; the LAN rule, unless a test on loopback says otherwise.
    using AddressCheck = std::function<bool(const QString &)>;
    using Progress = std::function<void(qint64 bytesWithPhone)>;
    using Check = std::function<bool()>;

    struct Timeouts {
        std::chrono::milliseconds connect{std::chrono::seconds(6)};
        std::chrono::milliseconds uploadConnect{std::chrono::seconds(8)};
        std::chrono::milliseconds answerIdle{std::chrono::seconds(12)};
        // The phone may take long to confirm a large file once it has all of it.
        std::chrono::milliseconds uploadAnswerIdle{std::chrono::seconds(1800)};
        // A phone that takes no bytes of the upload for this long has stalled.
        std::chrono::milliseconds uploadWriteIdle{std::chrono::seconds(30)};
        // The file's bytes go to the connection without a copy in user memory, on a thread of their
        // own, in slices of at most this long; between two, pause and cancel are looked at, progress
        // is told and the event loop gets a turn.
        std::chrono::milliseconds uploadSlice{50};
    };

    // At most this many bytes go in one slice of an upload (Timeouts::uploadSlice), so that a pause
    // takes effect within them however fast the link.
    static constexpr qint64 kMaxSliceBytes = 4 * 1024 * 1024;
    // While a request waits for the phone to take it, pause and cancel are looked at this often.
    static constexpr std::chrono::milliseconds kStopCheckInterval{200};
    // After the connection failed under an upload, how long Qt is given to read what the phone
    // answered before it closed (its reason for stopping).
    static constexpr std::chrono::milliseconds kDropNoticeTime{1000};
    // The phone's answers are small JSON objects; a host that sends more than this in one answer
    // is not a phone, and the request fails rather than holding it all.
    static constexpr qsizetype kMaxAnswerBytes = 1024 * 1024;
    static constexpr int kDefaultHttpPort = 80;

    PhoneTransferClient() : PhoneTransferClient(LanAddressResolver::isUsableLanIpv4, Timeouts()) {}
    PhoneTransferClient(AddressCheck usableAddress, Timeouts timeouts);

    QCoro::Task<PhoneTransferOffer> offer(QString fileName, QString fromDeviceId, QString fromName,
                                          QString ip, int port, qint64 sizeBytes) const;
    // The phone's word for the transfer, trimmed; "unknown" when its answer has none.
    QCoro::Task<QString> status(QString ip, int port, QString transferId) const;
    // Sends bytes `offset` .. `sizeBytes` of the file in one request; completes when the phone has
    // confirmed the whole file. `isPaused` and `isCancelled` are asked before every slice
    // (Timeouts::uploadSlice).
    QCoro::Task<> upload(QString filePath, QString ip, int port, QString transferId, qint64 sizeBytes,
                         qint64 offset, Progress onProgress, Check isPaused, Check isCancelled) const;
    // Never fail: their answers and errors are ignored.
    QCoro::Task<> pause(QString ip, int port, QString transferId) const;
    QCoro::Task<> resume(QString ip, int port, QString transferId) const;
    QCoro::Task<> cancel(QString ip, int port, QString transferId) const;
    QCoro::Task<Json> discover(QString ip, int port) const;

    // One JSON request; the answer's JSON object whatever its status, {"success": false, "error":
    // "invalid_json"} for JSON that is not an object. Text that is not JSON throws.
    QCoro::Task<Json> _json(QByteArray method, QUrl url, std::optional<Json> body) const;
    // The JSON rule of `_json` for an answer's body.
    static Json _answerJson(const QString &body);
    // The phone's answer to an offer: its transfer, or a PhoneTransferError with the phone's error code.
    static PhoneTransferOffer _offerFromAnswer(const Json &answer);
    // A connected socket with no-delay set; "Invalid phone address" for an address the rule refuses.
    QCoro::Task<std::unique_ptr<QTcpSocket>> _openIpv4Socket(QString host, int port,
                                                             std::chrono::milliseconds connectTimeout) const;

    bool isUsableAddress(const QString &ip) const { return _usableAddress(ip); }

    // One answer of the phone as read: its status (0 when the status line is unreadable) and body.
    struct HttpMessage {
        int statusCode = 0;
        QString body;
    };
    // One answer parsed out of a buffer, and the bytes that follow it.
    struct ParsedHttp {
        HttpMessage message;
        int statusCode = 0;
        QByteArray rest;
    };

private:
    QCoro::Task<QString> postCommand(QString ip, int port, QString transferId, QString command) const;
    static QUrl phoneUrl(const QString &ip, int port, const QString &path);

    AddressCheck _usableAddress;
    Timeouts _timeouts;
};

// Reads everything until the phone closes the connection (at most kMaxAnswerBytes), then parses it,
// skipping interim "100 Continue" answers. Fails with "timed out" when nothing arrives for
// `idleTimeout`, counted from the start and again after every arrival.
QCoro::Task<PhoneTransferClient::HttpMessage> _readHttpMessage(QTcpSocket &socket,
                                                               std::chrono::milliseconds idleTimeout);
PhoneTransferClient::ParsedHttp _parseHttp(const QByteArray &bytes);
// The final answer in what was read: interim "100 Continue" answers skipped.
PhoneTransferClient::HttpMessage _parseAnswer(const QByteArray &bytes);
// The error text of an upload's answer, or "upload_failed"; none when the answer is a success.
std::optional<QString> _uploadFailure(const PhoneTransferClient::HttpMessage &message);
// The index of the first CR LF CR LF, or -1.
qsizetype _indexOfHeaderEnd(const QByteArray &bytes);

} // namespace kestrelink
