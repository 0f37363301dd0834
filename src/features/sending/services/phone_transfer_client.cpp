/*
 * Speaks plain HTTP/1.1 to the phone over its own TCP sockets, one connection per request. Offers,
 * status questions, commands and discovery go through _json(), which writes a request, reads until
 * the phone closes and parses the body as JSON. upload() writes its header through Qt, lets a pump
 * move the file's bytes straight to the socket, then reads the answer with the same
 * _readHttpMessage(). Broken connections surface as SocketError and refusals or bad answers as
 * PhoneTransferError; postCommand() alone logs failures instead of passing them on.
 */
#include "phone_transfer_client.h"

#include "core/http/socket_waiter.h"
#include "core/networking/socket_error.h"
#include "core/networking/socket_file_pump.h"
#include "core/utils/logging.h"
#include "phone_transfer_error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QStringDecoder>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace kestrelink {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The failure of a socket, worded so that the send queue can tell refused, closed and unreachable
// connections apart by their text.
SocketError socketFailure(const QAbstractSocket &socket)
{
    const QString detail = socket.errorString();
    // Each text made here holds a fragment that PhoneSendQueue::curedByPhoneReturn() looks for,
    // such as "connection refused" or "os error". Reword one without the other and the batch ends
    // where it should wait.
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return SocketError(u"connection refused by the phone"_s);
    case QAbstractSocket::RemoteHostClosedError:
        return SocketError(u"connection closed by the phone"_s);
    case QAbstractSocket::SocketTimeoutError:
        return SocketError(u"timed out"_s);
    case QAbstractSocket::NetworkError:
        if (detail.contains(u"unreachable"_s, Qt::CaseInsensitive)) {
            return SocketError(detail.toLower());
        }
        return SocketError(u"os error: "_s + detail);
    default:
        return SocketError(u"os error: "_s + detail);
    }
}

// Zero or negative once the limit has passed: a limit of 5000 ms after 5200 ms gives -200. Callers
// therefore test for `<= 0ms` before they wait.
std::chrono::milliseconds left(std::chrono::milliseconds limit, const QElapsedTimer &since)
{
    return limit - std::chrono::milliseconds(since.elapsed());
}

// Waits until everything written has gone to the phone. `stopCheck` is asked now and then while
// the phone is slow to take it; it throws to give up the chunk.
QCoro::Task<> waitFlushed(QTcpSocket &socket, std::chrono::milliseconds idleTimeout,
                          const std::function<void()> &stopCheck = {})
{
    // Whatever the system takes at once goes now, without a turn of the event loop.
    socket.flush();
    // The state is tested before the count, so a lost connection is not taken for one with nothing
    // left to write.
    if (socket.state() != QAbstractSocket::ConnectedState) {
        throw socketFailure(socket);
    }
    qint64 pending = socket.bytesToWrite();
    if (pending == 0) {
        co_return;
    }
    SocketWaiter waiter(&socket);
    QElapsedTimer idle;
    idle.start();
    while (pending > 0) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            throw socketFailure(socket);
        }
        const auto remaining = left(idleTimeout, idle);
        if (remaining <= 0ms) {
            socket.abort();
            throw SocketError(u"timed out sending to the phone"_s);
        }
        // With a stopCheck the wait is cut into short pieces, so that it is asked even while the
        // socket gives no sign; without one, the wait may last the whole remaining time.
        co_await waiter.wait(stopCheck ? std::min(remaining, PhoneTransferClient::kStopCheckInterval)
                                       : remaining);
        if (stopCheck) {
            stopCheck();
        }
        const qint64 now = socket.bytesToWrite();
        // Only bytes that leave restart the clock, so the limit is on standing still and not on
        // the whole transfer. A slow phone that keeps taking data does not time out.
        if (now < pending) {
            idle.restart();
        }
        pending = now;
    }
}

QString jsonTextOr(const Json &object, const char *key, const QString &fallback)
{
    return jsonfile::optionalText(object, key).value_or(fallback);
}

// The phone's error code, or `fallback` when it gives none (or a blank one): a failure always says why.
QString errorOr(const Json &answer, const QString &fallback)
{
    const std::optional<QString> error = jsonfile::optionalText(answer, "error");
    return error && !error->trimmed().isEmpty() ? *error : fallback;
}

// Only the JSON value true counts; the number 1 or the text "true" does not.
bool isTrue(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Never throws on bad JSON: an answer that cannot be read becomes an empty object, in which
// "success" is missing and so counts as a failure.
Json parseJsonObjectOrEmpty(const QString &body)
{
    const QByteArray bytes = body.toUtf8();
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    return value.is_object() ? value : Json::object();
}

// The phone stopped taking the upload before the end (it paused or cancelled on its side): its
// answer, when one came, says why; otherwise the connection's failure does.
[[noreturn]] void throwEarlyEnd(QTcpSocket &socket)
{
    const SocketError failure = socketFailure(socket);
    const QByteArray early = socket.readAll();
    std::optional<QString> reason;
    if (!early.isEmpty()) {
        try {
            reason = _uploadFailure(_parseHttp(early).message);
        } catch (const std::exception &) {
            // Not a whole answer: the connection's own failure is the better reason.
        }
    }
    // "upload_failed" is only the fallback of _uploadFailure() for an answer without a reason. The
    // connection's own failure says more then, and its text lets the queue decide to wait.
    if (reason && *reason != u"upload_failed"_s) {
        throw PhoneTransferError(*reason);
    }
    throw failure;
}

} // namespace

PhoneTransferClient::PhoneTransferClient(AddressCheck usableAddress, Timeouts timeouts)
    : _usableAddress(usableAddress ? std::move(usableAddress) : LanAddressResolver::isUsableLanIpv4),
      _timeouts(timeouts)
{
}

QUrl PhoneTransferClient::phoneUrl(const QString &ip, int port, const QString &path)
{
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(LanAddressResolver::normalizeIpv4(ip));
    url.setPort(port);
    // The path comes percent-encoded: an id with a "/" in it stays one segment.
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

// --- requests -------------------------------------------------------------------------------------

QCoro::Task<std::unique_ptr<QTcpSocket>>
PhoneTransferClient::_openIpv4Socket(QString host, int port, std::chrono::milliseconds connectTimeout) const
{
    const QString address = LanAddressResolver::normalizeIpv4(host);
    QHostAddress ipv4;
    // Refused before a socket exists. The text holds none of the fragments that make the queue
    // wait, since a phone's return does not mend a bad address.
    if (!_usableAddress(address) || !ipv4.setAddress(address) ||
        ipv4.protocol() != QAbstractSocket::IPv4Protocol || port < 1 || port > 65535) {
        throw SocketError(u"Invalid phone address"_s);
    }
    auto socket = std::make_unique<QTcpSocket>();
    {
        // The waiter has a block of its own, so it is gone before the socket is handed to the
        // caller.
        SocketWaiter waiter(socket.get());
        socket->connectToHost(ipv4, static_cast<quint16>(port));
        QElapsedTimer waited;
        waited.start();
        // `waited` is not restarted, so connectTimeout covers the whole connecting, however many
        // wake-ups it takes. An unconnected state here means that the attempt has failed.
        while (socket->state() != QAbstractSocket::ConnectedState) {
            if (socket->state() == QAbstractSocket::UnconnectedState) {
                throw socketFailure(*socket);
            }
            const auto remaining = left(connectTimeout, waited);
            if (remaining <= 0ms) {
                socket->abort();
                throw SocketError(u"connection to the phone timed out"_s);
            }
            co_await waiter.wait(remaining);
        }
    }
    // Small requests go out at once instead of being held back to be joined with later data.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, QVariant(1));
    co_return socket;
}

// One request on a connection of its own. The status code is not looked at: callers judge by the
// fields of the JSON body.
QCoro::Task<Json> PhoneTransferClient::_json(QByteArray method, QUrl url, std::optional<Json> body) const
{
    const QByteArray bytes = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    const int port = url.port(kDefaultHttpPort);
    const std::unique_ptr<QTcpSocket> socket = co_await _openIpv4Socket(url.host(), port, _timeouts.connect);
    // The encoded form is kept, so a "%2F" inside a transfer id does not turn into a path
    // separator.
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty()) {
        path = "/";
    }
    if (url.hasQuery()) {
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\n";
    request += "Host: " + url.host().toLatin1() + ':' + QByteArray::number(port) + "\r\n";
    request += "Content-Type: application/json; charset=utf-8\r\n";
    // Written for a request without a body too, as 0, so the phone knows where the request ends.
    request += "Content-Length: " + QByteArray::number(bytes.size()) + "\r\n";
    // Needed by _readHttpMessage(), which takes the closing of the connection as the end of the
    // answer.
    request += "Connection: close\r\n\r\n";
    request += bytes;
    socket->write(request);
    co_await waitFlushed(*socket, _timeouts.answerIdle);
    const HttpMessage message = co_await _readHttpMessage(*socket, _timeouts.answerIdle);
    socket->abort();
    co_return _answerJson(message.body);
}

// Stricter than parseJsonObjectOrEmpty(): text that is no JSON throws here, an empty body
// included.
Json PhoneTransferClient::_answerJson(const QString &body)
{
    const QByteArray text = body.toUtf8();
    Json value;
    try {
        value = Json::parse(text.begin(), text.end());
    } catch (const Json::exception &error) {
        // Not only syntax: a number past what a double holds is refused as well.
        throw PhoneTransferError(u"the phone's answer is not JSON: "_s + QString::fromUtf8(error.what()),
                                 PhoneTransferError::Kind::format);
    }
    // Valid JSON of another kind becomes an ordinary failure, so callers can look up keys without
    // a type test. For an offer answered with [1], _offerFromAnswer() throws "invalid_json".
    if (!value.is_object()) {
        return Json{{"success", false}, {"error", "invalid_json"}};
    }
    return value;
}

QCoro::Task<PhoneTransferOffer> PhoneTransferClient::offer(QString fileName, QString fromDeviceId,
                                                           QString fromName, QString ip, int port,
                                                           qint64 sizeBytes) const
{
    Json body{{"fileName", toStd(fileName)},
              {"sizeBytes", sizeBytes},
              {"fromName", toStd(fromName)},
              {"fromDeviceId", toStd(fromDeviceId)}};
    // Arguments built before the co_await: GCC 12 destroys a temporary of a co_await expression twice.
    const QUrl url = phoneUrl(ip, port, u"/api/v1/transfer/offer"_s);
    std::optional<Json> payload(std::move(body));
    const Json answer = co_await _json(QByteArrayLiteral("POST"), url, std::move(payload));
    co_return _offerFromAnswer(answer);
}

// An offer needs both "success": true and a transfer id that is not blank. "accepted" is separate:
// without it the offer is still returned, marked as not accepted.
PhoneTransferOffer PhoneTransferClient::_offerFromAnswer(const Json &answer)
{
    const QString transferId = jsonTextOr(answer, "transferId", QString()).trimmed();
    if (isTrue(answer, "success") && !transferId.isEmpty()) {
        qint64 receivedBytes = 0;
        // A missing or null count means that the phone holds nothing yet, so the upload starts at
        // 0. Any other value that is not a number is a format error.
        if (const auto it = answer.find("receivedBytes"); it != answer.end() && !it->is_null()) {
            if (!it->is_number()) {
                throw PhoneTransferError(u"receivedBytes is not a number"_s,
                                         PhoneTransferError::Kind::format);
            }
            receivedBytes = jsonfile::truncatedInteger(*it);
        }
        return PhoneTransferOffer(transferId, isTrue(answer, "accepted"), receivedBytes);
    }
    throw PhoneTransferError(errorOr(answer, u"offer_failed"_s));
}

// Gives "unknown" when the answer names no status; a connection that fails throws instead, so the
// two can be told apart.
QCoro::Task<QString> PhoneTransferClient::status(QString ip, int port, QString transferId) const
{
    const QString path = u"/api/v1/transfer/"_s + QString::fromLatin1(QUrl::toPercentEncoding(transferId));
    const QUrl url = phoneUrl(ip, port, path);
    const Json answer = co_await _json(QByteArrayLiteral("GET"), url, std::optional<Json>());
    co_return jsonTextOr(answer, "status", u"unknown"_s).trimmed();
}

// Best effort: a failed request is logged and the command is returned all the same. The return
// value therefore says what was asked, not that the phone did it, and pause(), resume() and
// cancel() do not fail when the phone is away.
QCoro::Task<QString> PhoneTransferClient::postCommand(QString ip, int port, QString transferId,
                                                      QString command) const
{
    const QString path =
        u"/api/v1/transfer/%1/%2"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(transferId)), command);
    const QUrl url = phoneUrl(ip, port, path);
    try {
        co_await _json(QByteArrayLiteral("POST"), url, std::optional<Json>());
    } catch (const std::exception &error) {
        qCDebug(lcTransfer).noquote()
            << u"%1 to the phone not answered: %2"_s.arg(command, QString::fromUtf8(error.what()));
    }
    co_return command;
}

QCoro::Task<> PhoneTransferClient::pause(QString ip, int port, QString transferId) const
{
    co_await postCommand(std::move(ip), port, std::move(transferId), u"pause"_s);
}

QCoro::Task<> PhoneTransferClient::resume(QString ip, int port, QString transferId) const
{
    co_await postCommand(std::move(ip), port, std::move(transferId), u"resume"_s);
}

QCoro::Task<> PhoneTransferClient::cancel(QString ip, int port, QString transferId) const
{
    co_await postCommand(std::move(ip), port, std::move(transferId), u"cancel"_s);
}

QCoro::Task<Json> PhoneTransferClient::discover(QString ip, int port) const
{
    const QUrl url = phoneUrl(LanAddressResolver::normalizeIpv4(ip), port, u"/api/v1/discover"_s);
    co_return co_await _json(QByteArrayLiteral("GET"), url, std::optional<Json>());
}

// --- the upload -----------------------------------------------------------------------------------

QCoro::Task<> PhoneTransferClient::upload(QString filePath, QString ip, int port, QString transferId,
                                          qint64 sizeBytes, qint64 offset, Progress onProgress,
                                          Check isPaused, Check isCancelled) const
{
    const QString address = LanAddressResolver::normalizeIpv4(ip);
    // The id comes from the phone: encoded, it cannot add lines to the request.
    const QByteArray path = "/api/v1/transfer/" + QUrl::toPercentEncoding(transferId) + "/data";
    const std::unique_ptr<QTcpSocket> socket =
        co_await _openIpv4Socket(address, port, _timeouts.uploadConnect);
    // Keeps the offset between 0 and the size. For 1000 bytes, an offset of 400 stays and leaves
    // 600 to send, -5 becomes 0, and 1200 becomes 1000, which leaves nothing.
    const qint64 start = std::clamp<qint64>(offset, 0, std::max<qint64>(sizeBytes, 0));
    // The phone already has all the bytes, or the file is empty: full progress is reported and no
    // request is sent.
    if (start >= sizeBytes) {
        onProgress(sizeBytes);
        socket->abort();
        co_return;
    }
    QByteArray header = "POST " + path + " HTTP/1.1\r\n";
    header += "Host: " + address.toLatin1() + ':' + QByteArray::number(port) + "\r\n";
    header += "Content-Type: application/octet-stream\r\n";
    header += "X-Kestrelink-Offset: " + QByteArray::number(start) + "\r\n";
    // Only the rest is announced: with 1000 bytes and a start at 400 this is 600. The loop below
    // must send exactly that many for the phone to see a whole request.
    header += "Content-Length: " + QByteArray::number(sizeBytes - start) + "\r\n";
    header += "Connection: close\r\n\r\n";
    socket->write(header);
    // The header has to be out of Qt's buffer here, because the pump writes to the descriptor
    // directly and its bytes would otherwise overtake it.
    co_await waitFlushed(*socket, _timeouts.uploadWriteIdle);

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(start)) {
        throw PhoneTransferError(u"could not read the file: "_s + file.errorString());
    }
    // Reported before the first slice, so a resumed upload shows at once the bytes the phone
    // already holds.
    onProgress(start);
    // Leaves the upload by throwing, and "paused" wins when both are set. It holds references to
    // the checks, which live in this coroutine's frame as parameters.
    const std::function<void()> stopCheck = [&isPaused, &isCancelled] {
        if (isPaused()) {
            throw PhoneTransferError(u"paused"_s);
        }
        if (isCancelled()) {
            throw PhoneTransferError(u"cancelled"_s);
        }
    };
    // A file written to while it goes (grown, or rewritten in place) would reach the phone as a mix
    // of old and new bytes: the send stops, as it does for a file changed since it was queued. What
    // the open descriptor names counts, so a file replaced by a rename goes on as it was.
    struct stat opened {};
    // The state right after opening is the measure for the later comparisons, so it must be taken
    // before the first byte goes.
    if (::fstat(file.handle(), &opened) != 0) {
        throw PhoneTransferError(u"could not read the file: "_s +
                                 QString::fromLocal8Bit(std::strerror(errno)));
    }
    // (A file cut shorter is found where its bytes end: "short_read".)
    const auto changedSinceOpened = [fd = file.handle(), &opened] {
        struct stat now {};
        if (::fstat(fd, &now) != 0 || now.st_size < opened.st_size) {
            return false;
        }
        return now.st_size != opened.st_size || now.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
               now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec;
    };
    const auto stopWhenChanged = [&changedSinceOpened, &socket] {
        if (changedSinceOpened()) {
            socket->abort();
            throw PhoneTransferError(u"missing_file: the file changed while it was sent"_s);
        }
    };
    {
        // The file's bytes go from the page cache to the connection on the pump's thread, a slice at
        // a time; Qt's write buffer is empty (the header has gone) and nothing is written through Qt
        // until the body has gone. Never more than the announced bytes go. The pump, and its copy of
        // the file's descriptor, last while the body goes, not while the phone's answer is awaited.
        SocketFilePump pump(static_cast<int>(file.handle()),
                            {.slice = _timeouts.uploadSlice, .sliceBytes = kMaxSliceBytes});
        SocketWaiter waiter(socket.get());
        qint64 sent = 0;
        QElapsedTimer idle;
        idle.start();
        // `sent` counts from the start of this upload, not of the file. With a start at 400, a
        // size of 1000 and slices of 250, the slices begin at 400, 650 and 900, and the last one
        // is given only 100 bytes.
        while (start + sent < sizeBytes) {
            // Asked once per slice, so a pause or cancel takes effect when the slice under way
            // returns.
            stopCheck();
            stopWhenChanged();
            if (socket->state() != QAbstractSocket::ConnectedState) {
                throwEarlyEnd(*socket);
            }
            const SocketFilePump::Slice slice =
                co_await pump.send(socket->socketDescriptor(), start + sent, sizeBytes - start - sent);
            // Bytes are counted before the errors of the same slice are looked at, so progress
            // covers what went out before a failure.
            if (slice.bytes > 0) {
                sent += slice.bytes;
                idle.restart();
                onProgress(start + sent);
            }
            if (slice.socketError != 0) {
                // The phone dropped the connection: Qt reads what it answered before that, if anything.
                QElapsedTimer noticing;
                noticing.start();
                // The pump met the error on the descriptor, and Qt may not have noticed it yet.
                // This gives Qt up to kDropNoticeTime to change its state, after which
                // throwEarlyEnd() can read the phone's reason.
                while (socket->state() == QAbstractSocket::ConnectedState &&
                       noticing.elapsed() < kDropNoticeTime.count()) {
                    co_await waiter.wait(kDropNoticeTime - std::chrono::milliseconds(noticing.elapsed()));
                }
                if (socket->state() != QAbstractSocket::ConnectedState) {
                    throwEarlyEnd(*socket);
                }
                socket->abort();
                // Both codes mean that the other side closed, so they get the wording
                // socketFailure() uses for that.
                throw SocketError(slice.socketError == EPIPE || slice.socketError == ECONNRESET
                                      ? u"connection closed by the phone"_s
                                      : u"os error: "_s +
                                            QString::fromLocal8Bit(std::strerror(slice.socketError)));
            }
            if (slice.fileError != 0) {
                throw PhoneTransferError(u"could not read the file: "_s +
                                         QString::fromLocal8Bit(std::strerror(slice.fileError)));
            }
            if (slice.ended) {
                // The file is shorter than when it was offered.
                throw PhoneTransferError(u"short_read"_s);
            }
            // Asked again after the slice: the loop ends after the last one, and a change made
            // while it went would otherwise be missed.
            stopWhenChanged();
            // A slice without bytes or errors means that the phone took nothing. The upload is
            // given up only when such slices fill the whole idle time, as each byte taken restarts
            // the clock.
            if (slice.bytes == 0 && idle.elapsed() >= _timeouts.uploadWriteIdle.count()) {
                socket->abort();
                throw SocketError(u"timed out sending to the phone"_s);
            }
        }
    }
    file.close();
    // Has a limit of its own, apart from the one for writing.
    const HttpMessage message = co_await _readHttpMessage(*socket, _timeouts.uploadAnswerIdle);
    socket->abort();
    // All bytes gone is not yet success: the phone must confirm with a 2xx status and "success":
    // true.
    if (const auto error = _uploadFailure(message)) {
        throw PhoneTransferError(*error);
    }
}

// --- reading answers ------------------------------------------------------------------------------

QCoro::Task<PhoneTransferClient::HttpMessage> _readHttpMessage(QTcpSocket &socket,
                                                               std::chrono::milliseconds idleTimeout)
{
    // Collects until the phone closes the connection; Content-Length is not used to stop sooner.
    // The idle time starts again with each piece that arrives.
    SocketWaiter waiter(&socket);
    QByteArray collected;
    QElapsedTimer idle;
    idle.start();
    while (true) {
        // Waiting bytes are taken before the state is looked at, so what came together with the
        // closing is not lost.
        if (socket.bytesAvailable() > 0) {
            // Asks for one byte more than is allowed, which shows an answer that is too long
            // without reading all of it. With a limit of 100 and 90 collected, at most 11 are
            // read, and a total of 101 is refused.
            collected += socket.read(PhoneTransferClient::kMaxAnswerBytes + 1 - collected.size());
            if (collected.size() > PhoneTransferClient::kMaxAnswerBytes) {
                socket.abort();
                throw SocketError(
                    u"the answer at the phone's address is longer than %1 bytes; not a phone"_s.arg(
                        PhoneTransferClient::kMaxAnswerBytes));
            }
            idle.restart();
            continue;
        }
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            break;
        }
        const auto remaining = left(idleTimeout, idle);
        if (remaining <= 0ms) {
            socket.abort();
            throw SocketError(u"timed out waiting for the phone's answer"_s);
        }
        co_await waiter.wait(remaining);
    }
    co_return _parseAnswer(collected);
}

// None means success. Status 200 with "success": false and "error": "disk_full" gives "disk_full";
// status 500 with an empty body gives "upload_failed", even though nothing was parsed.
std::optional<QString> _uploadFailure(const PhoneTransferClient::HttpMessage &message)
{
    const Json answer = parseJsonObjectOrEmpty(message.body);
    if (message.statusCode >= 200 && message.statusCode <= 299 && isTrue(answer, "success")) {
        return std::nullopt;
    }
    return errorOr(answer, u"upload_failed"_s);
}

// Skips interim "100 Continue" answers, each of which is followed by another header in `rest`.
// When nothing follows, _parseHttp() throws for the missing header end, so the loop cannot run on.
PhoneTransferClient::HttpMessage _parseAnswer(const QByteArray &bytes)
{
    PhoneTransferClient::ParsedHttp parsed = _parseHttp(bytes);
    while (parsed.statusCode == 100) {
        parsed = _parseHttp(parsed.rest);
    }
    return parsed.message;
}

qsizetype _indexOfHeaderEnd(const QByteArray &bytes)
{
    return bytes.indexOf("\r\n\r\n");
}

// Splits one answer off the front of the bytes. Without a complete header it throws a text that
// curedByPhoneReturn() knows, so a connection closed too early, even with no byte received, can
// lead to a wait.
PhoneTransferClient::ParsedHttp _parseHttp(const QByteArray &bytes)
{
    const qsizetype headerEnd = _indexOfHeaderEnd(bytes);
    if (headerEnd < 0) {
        throw SocketError(u"Incomplete HTTP response from phone"_s);
    }
    const QByteArray header = bytes.first(headerEnd);
    // The cast is needed because char may be signed, and a byte above 127 would then compare as
    // negative.
    if (std::any_of(header.cbegin(), header.cend(), [](char c) { return static_cast<uchar>(c) > 127; })) {
        throw PhoneTransferError(u"the phone's answer header is not ASCII"_s,
                                 PhoneTransferError::Kind::format);
    }
    const QList<QByteArray> lines = header.split('\n');
    const auto line = [&lines](qsizetype i) {
        QByteArray text = lines[i];
        if (text.endsWith('\r')) {
            text.chop(1);
        }
        return text;
    };
    int statusCode = 0;
    // "HTTP/1.1 200 OK" gives 200 from its second part. A code that is missing or not a number
    // stays 0, which _uploadFailure() counts as a failure.
    const QList<QByteArray> statusParts = line(0).simplified().split(' ');
    if (statusParts.size() >= 2) {
        bool ok = false;
        statusCode = statusParts[1].toInt(&ok);
        statusCode = ok ? statusCode : 0;
    }
    qint64 contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray text = line(i);
        if (text.toLower().startsWith("content-length:")) {
            bool ok = false;
            // 15 is the length of "content-length:". A value that is unreadable or negative counts
            // as 0, and the last such line wins when there are several.
            const qint64 value = text.mid(15).trimmed().toLongLong(&ok);
            contentLength = ok ? std::max<qint64>(value, 0) : 0;
        }
    }
    // Steps over the four bytes of the blank line that ends the header.
    const qsizetype bodyStart = headerEnd + 4;
    // Never reads past what arrived: with 150 bytes in all, a header end at 100 and a length of
    // 80, the body starts at 104 and has 46 bytes. Bytes beyond the announced length go to `rest`.
    const qsizetype bodyLength = std::min<qint64>(contentLength, bytes.size() - bodyStart);
    const QByteArray bodyBytes = bytes.mid(bodyStart, bodyLength);
    // Stateless, so a character cut off at the end of the body counts as an error instead of being
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString body = decoder.decode(bodyBytes);
    if (decoder.hasError()) {
        throw PhoneTransferError(u"the phone's answer is not UTF-8"_s, PhoneTransferError::Kind::format);
    }
    PhoneTransferClient::ParsedHttp parsed;
    parsed.message = {statusCode, std::move(body)};
    parsed.statusCode = statusCode;
    parsed.rest = bytes.mid(bodyStart + bodyLength);
    return parsed;
}

} // namespace kestrelink
