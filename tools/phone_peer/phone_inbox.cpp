/*
 * Receives files over HTTP as a phone would: it takes an offer, reports its status, obeys pause,
 * resume and cancel, and stores the uploaded bytes. handle routes each request, and the methods
 * work together through the _transfers map, whose status and held count say what may happen next.
 * An offer starts as pending, accepted or declined; an accepted one can be paused and resumed
 * until it is complete or cancelled. With a save folder, each open transfer has a ".part" file and
 * an ".offer.json" beside it, from which the constructor restores it after a restart.
 */
#include "phone_inbox.h"

#include "json_lines.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;
using kestrelink::HttpRequest;
using kestrelink::HttpResponse;

namespace {

HttpResponse json(int status, const nlohmann::ordered_json &body)
{
    return HttpResponse{status, "application/json", QByteArray::fromStdString(body.dump())};
}

HttpResponse failure(int status, const char *error)
{
    return json(status, {{"success", false}, {"error", error}});
}

// These states can still lead to a finished file. Declined, cancelled and complete are final: a
// new offer of the same file then gets a new id.
bool unfinished(const QString &status)
{
    return status == u"pending"_s || status == u"accepted"_s || status == u"paused"_s;
}

} // namespace

PhoneInbox::PhoneInbox(Settings settings) : _settings(std::move(settings))
{
    restoreHeld();
}

QString PhoneInbox::describedPath(const QString &id) const
{
    return QDir(_settings.saveDir).filePath(id + u".offer.json"_s);
}

// Writes what restoreHeld needs to know the offer again. The number of bytes held is left out,
// since the size of the part file gives it.
void PhoneInbox::describe(const Transfer &transfer) const
{
    if (_settings.saveDir.isEmpty()) {
        return;
    }
    QFile file(describedPath(transfer.id));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const nlohmann::ordered_json description{{"transferId", transfer.id.toStdString()},
                                                 {"fileName", transfer.fileName.toStdString()},
                                                 {"sizeBytes", transfer.sizeBytes},
                                                 {"fromDeviceId", transfer.fromDeviceId.toStdString()}};
        file.write(QByteArray::fromStdString(description.dump()));
    }
}

void PhoneInbox::restoreHeld()
{
    if (_settings.saveDir.isEmpty()) {
        return;
    }
    const QDir folder(_settings.saveDir);
    for (const QString &name : folder.entryList({u"*.offer.json"_s}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = file.readAll();
        const auto description = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
        // A description that cannot be read or lacks a usable field is skipped, and the others are
        // still restored.
        if (!description.is_object()) {
            continue;
        }
        Transfer transfer;
        transfer.id = QString::fromStdString(text(description, "transferId"));
        transfer.fileName = QString::fromStdString(text(description, "fileName"));
        transfer.fromDeviceId = QString::fromStdString(text(description, "fromDeviceId"));
        const auto size = description.find("sizeBytes");
        transfer.sizeBytes = size != description.end() && size->is_number_integer() ? size->get<qint64>() : 0;
        if (transfer.id.isEmpty() || transfer.fileName.isEmpty() || transfer.sizeBytes <= 0) {
            continue;
        }
        transfer.partPath = folder.filePath(transfer.id + u".part"_s);
        // The size is 0 when no part file exists yet. The cap keeps held within the offer: a part
        // of 120 bytes for an offer of 100 counts as 100.
        transfer.held = std::min(QFileInfo(transfer.partPath).size(), transfer.sizeBytes);
        // Whatever the state was before, the transfer comes back as paused, which both a repeated
        // offer and a direct upload can continue.
        transfer.status = u"paused"_s;
        transfer.offeredAt.start();
        _transfers.insert(transfer.id, transfer);
        // Numbering goes on after the highest restored id: with "phone-transfer-7" on disk, the
        // next offer becomes "phone-transfer-8" and does not take over its part file.
        _next = std::max(_next, transfer.id.section(u'-', -1).toInt());
    }
}

QCoro::Task<std::optional<HttpResponse>> PhoneInbox::handle(HttpRequest &request)
{
    static const QString prefix = u"/api/v1/transfer/"_s;
    // Returning nothing tells the caller to handle the request itself, so the body must not be
    // read before this point.
    if (!request.path.startsWith(prefix)) {
        co_return std::nullopt;
    }
    // What follows the prefix is split into an id and an optional verb: "phone-transfer-1/pause"
    // gives the two parts. The id is decoded after the split, so an encoded slash does not add a
    // part.
    const QStringList parts = request.path.mid(prefix.size()).split(u'/');
    if (request.method == u"POST"_s && parts == QStringList{u"offer"_s}) {
        const QByteArray body = (co_await request.body->readAll(64 * 1024)).value_or(QByteArray());
        co_return offer(body);
    }
    const QString id = QUrl::fromPercentEncoding(parts.value(0).toUtf8());
    if (parts.size() == 1 && request.method == u"GET"_s) {
        auto it = _transfers.find(id);
        // An unknown id is not an error here; the answer is 200 with the status "unknown".
        const QString status = it == _transfers.end() ? u"unknown"_s : statusOf(*it);
        co_return json(200, {{"success", true}, {"status", status.toStdString()}});
    }
    // Must come before the general case below, which would take "data" for a command and report
    // success without storing a byte.
    if (parts.size() == 2 && request.method == u"POST"_s && parts[1] == u"data"_s) {
        co_return co_await data(id, request);
    }
    if (parts.size() == 2 && request.method == u"POST"_s) {
        co_return command(id, parts[1]);
    }
    co_return failure(404, "not_found");
}

// Acceptance after a delay has no timer; it happens when someone asks. With acceptAfterMs at 500,
// a query after 300 ms still gets "pending", and the first one after 500 ms turns it into
// "accepted" and prints the step. Code that decides on the status should therefore ask here and
// not read the field.
QString PhoneInbox::statusOf(Transfer &transfer) const
{
    if (transfer.status == u"pending"_s && _settings.answer == u"accept"_s &&
        transfer.offeredAt.hasExpired(_settings.acceptAfterMs)) {
        transfer.status = u"accepted"_s;
        printLine({{"step", "accepted"}, {"transferId", transfer.id.toStdString()}});
    }
    return transfer.status;
}

HttpResponse PhoneInbox::offer(const QByteArray &bytes)
{
    const Json body = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!body.is_object()) {
        return failure(400, "invalid_offer");
    }
    QString fileName = QString::fromStdString(text(body, "fileName")).trimmed();
    // Keeps what follows the last slash, backslash or colon: "C:\docs\a.txt" has its last
    // separator at index 7, so the name starts at 8 and is "a.txt". With no separator all three
    // searches give -1, and the whole name is kept.
    fileName = fileName.mid(
        std::max({fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':')}) + 1);
    const auto size = body.find("sizeBytes");
    const qint64 sizeBytes = size != body.end() && size->is_number_integer() ? size->get<qint64>() : 0;
    const QString from = QString::fromStdString(text(body, "fromDeviceId"));
    // A size that is missing, or not written as an integer, has become 0 by now, so it is refused
    // together with empty files.
    if (fileName.isEmpty() || fileName == u"."_s || fileName == u".."_s || sizeBytes <= 0) {
        return failure(400, "invalid_offer");
    }
    // The same file offered again while held in part: the sender goes on from what is here.
    for (Transfer &held : _transfers) {
        if (unfinished(held.status) && held.fileName == fileName && held.sizeBytes == sizeBytes &&
            held.fromDeviceId == from) {
            // Taken before the status changes below. A paused transfer counts as accepted and is
            // resumed by the offer, while one that still waits for the user is reported as not
            // accepted.
            const bool accepted = statusOf(held) != u"pending"_s;
            if (held.status == u"paused"_s) {
                held.status = u"accepted"_s;
            }
            printLine({{"step", "offer"},
                       {"fileName", fileName.toStdString()},
                       {"sizeBytes", sizeBytes},
                       {"transferId", held.id.toStdString()},
                       {"again", true},
                       {"receivedBytes", held.held}});
            return json(200, {{"success", true},
                              {"transferId", held.id.toStdString()},
                              {"accepted", accepted},
                              {"receivedBytes", held.held}});
        }
    }
    Transfer transfer;
    transfer.id = u"phone-transfer-%1"_s.arg(++_next);
    transfer.fileName = fileName;
    transfer.sizeBytes = sizeBytes;
    transfer.fromDeviceId = from;
    transfer.offeredAt.start();
    if (_settings.answer == u"reject"_s) {
        transfer.status = u"declined"_s;
    } else if (_settings.answer == u"accept"_s && _settings.acceptAfterMs <= 0) {
        transfer.status = u"accepted"_s;
    } else {
        // Also reached when the answer is neither "accept" nor "reject"; statusOf then leaves the
        // transfer pending for good.
        transfer.status = u"pending"_s;
    }
    if (!_settings.saveDir.isEmpty()) {
        // Without a save folder the path stays empty. The upload then runs as usual, but its bytes
        // are counted and not written.
        transfer.partPath = QDir(_settings.saveDir).filePath(transfer.id + u".part"_s);
    }
    const bool accepted = transfer.status == u"accepted"_s;
    // A declined offer is stored too, so that a later status query can say so. It gets no
    // description on disk and is not restored after a restart.
    _transfers.insert(transfer.id, transfer);
    if (transfer.status != u"declined"_s) {
        describe(transfer);
    }
    printLine({{"step", "offer"},
               {"fileName", fileName.toStdString()},
               {"sizeBytes", sizeBytes},
               {"from", from.toStdString()},
               {"transferId", transfer.id.toStdString()},
               {"accepted", accepted}});
    return json(200, {{"success", true}, {"transferId", transfer.id.toStdString()}, {"accepted", accepted}});
}

// Applies the command if the current state allows it. An unknown id or a command that does not
// fit, such as pausing a pending transfer, changes nothing and gets the same success answer.
HttpResponse PhoneInbox::command(const QString &id, const QString &command)
{
    auto it = _transfers.find(id);
    if (it != _transfers.end()) {
        Transfer &transfer = *it;
        const QString before = statusOf(transfer);
        if (command == u"pause"_s && (before == u"accepted"_s || before == u"paused"_s)) {
            transfer.status = u"paused"_s;
        } else if (command == u"resume"_s && before == u"paused"_s) {
            transfer.status = u"accepted"_s;
        } else if (command == u"cancel"_s && unfinished(before)) {
            // The entry stays in the map with this status, which is how an upload in progress
            // finds out that it has to stop.
            transfer.status = u"cancelled"_s;
            if (!transfer.partPath.isEmpty()) {
                QFile::remove(transfer.partPath);
                QFile::remove(describedPath(transfer.id));
            }
            transfer.held = 0;
        }
    }
    printLine({{"step", command.toStdString()}, {"transferId", id.toStdString()}});
    return json(200, {{"success", true}});
}

// Other requests run while this one waits for bytes and may change _transfers. For that reason the
// entry is looked up again after each wait for a chunk, and no reference to it is used across one;
// the id is a copy for the same reason.
QCoro::Task<HttpResponse> PhoneInbox::data(QString id, HttpRequest &request)
{
    if (!_transfers.contains(id)) {
        co_return failure(404, "unknown_transfer");
    }
    {
        Transfer &transfer = _transfers[id];
        const QString status = statusOf(transfer);
        if (status != u"accepted"_s && status != u"paused"_s) {
            co_return failure(409, "transfer_not_accepted");
        }
        // An upload to a paused transfer resumes it without a separate command.
        transfer.status = u"accepted"_s;
    }
    bool ok = false;
    const qint64 offset = request.header("x-kestrelink-offset").trimmed().toLongLong(&ok);
    const qint64 start = ok ? offset : 0;
    qint64 held = _transfers[id].held;
    // The upload may start at or before the end of what is held, but may not leave a gap. With
    // 4096 bytes held, offset 4096 appends, 1024 rewrites from there and 5000 is refused. A
    // missing or unreadable header means 0, a fresh start.
    if (start < 0 || start > held) {
        co_return failure(400, "invalid_offset");
    }
    QFile file(_transfers[id].partPath);
    if (!file.fileName().isEmpty()) {
        // ReadWrite keeps the existing content, where WriteOnly alone would empty the file. The
        // resize then drops what lies beyond the start.
        if (!file.open(QIODevice::ReadWrite) || !file.resize(start) || !file.seek(start)) {
            co_return failure(500, "upload_failed");
        }
    }
    held = start;
    const qint64 size = _transfers[id].sizeBytes;
    printLine({{"step", "data"}, {"transferId", id.toStdString()}, {"offset", start}});
    const auto keep = [this, &id, &held] {
        if (_transfers.contains(id)) {
            _transfers[id].held = held;
        }
    };
    QString stop;
    while (stop.isEmpty()) {
        const std::optional<QByteArray> chunk = co_await request.body->next();
        if (!_transfers.contains(id)) {
            co_return failure(404, "unknown_transfer");
        }
        Transfer &transfer = _transfers[id];
        // Pause and cancel arrive as requests of their own during the wait above. They are tested
        // before the end of the body, and the chunk just read is dropped uncounted, so held still
        // tells the sender where to go on.
        if (transfer.status == u"cancelled"_s) {
            stop = u"cancelled"_s;
            break;
        }
        if (transfer.status == u"paused"_s) {
            stop = u"paused"_s;
            break;
        }
        if (!chunk) {
            break;
        }
        QByteArray piece = *chunk;
        // Stops exactly at the set byte: with pauseAt 1000, 900 held and a piece of 300, the piece
        // is cut to 100 and held becomes 1000. The cut piece is still stored below. pausedItself
        // lets this happen once per transfer; otherwise the upload resumed at 1000 would pause
        // again at once.
        if (_settings.pauseAt && !transfer.pausedItself && held + piece.size() >= *_settings.pauseAt &&
            held <= *_settings.pauseAt) {
            piece.truncate(static_cast<qsizetype>(*_settings.pauseAt - held));
            transfer.pausedItself = true;
            transfer.status = u"paused"_s;
            stop = u"paused"_s;
        }
        if (file.isOpen() && file.write(piece) != piece.size()) {
            stop = u"write failed"_s;
        }
        held += piece.size();
        // Saved after each piece and before a stall, so that a repeated offer in the meantime
        // reports the current count.
        keep();
        if (_settings.stallAt && !transfer.stalled && held >= *_settings.stallAt) {
            transfer.stalled = true;
            printLine({{"step", "stall"}, {"transferId", id.toStdString()}, {"held", held}});
            co_await QCoro::sleepFor(std::chrono::milliseconds(_settings.stallMs));
        }
    }
    keep();
    // Closed before the rename below, so that buffered bytes are on disk and no open handle stands
    // in its way.
    file.close();
    if (stop == u"paused"_s || stop == u"cancelled"_s) {
        request.body->cancel();
        printLine(
            {{"step", stop.toStdString() + "-mid-upload"}, {"transferId", id.toStdString()}, {"held", held}});
        co_return failure(499, stop == u"paused"_s ? "paused" : "cancelled");
    }
    if (!stop.isEmpty() || !request.body->isComplete() || held != size) {
        // The sender went away, or sent too little or too much: what is held stays for a re-offer.
        printLine({{"step", "data-ended"},
                   {"transferId", id.toStdString()},
                   {"held", held},
                   {"complete", request.body->isComplete()}});
        co_return failure(500, "upload_failed");
    }
    // The entry is sure to exist: it was checked after the last wait, and nothing has suspended
    // since. Otherwise [] would add an empty one.
    Transfer &transfer = _transfers[id];
    transfer.status = u"complete"_s;
    if (!transfer.partPath.isEmpty()) {
        transfer.savedPath = uniqueTarget(transfer.fileName);
        QFile::rename(transfer.partPath, transfer.savedPath);
        // With the description gone, a restart does not bring the finished transfer back as
        // paused.
        QFile::remove(describedPath(transfer.id));
    }
    printLine({{"step", "received"},
               {"transferId", id.toStdString()},
               {"fileName", transfer.fileName.toStdString()},
               {"bytes", held},
               {"savedPath", transfer.savedPath.toStdString()}});
    co_return json(200, {{"success", true}, {"savedPath", transfer.savedPath.toStdString()}});
}

// Finds a free name by numbering before the last extension: "a.tar.gz" becomes "a.tar (1).gz". A
// dot at the very start does not count as an extension, so ".notes" becomes ".notes (1)".
QString PhoneInbox::uniqueTarget(const QString &fileName) const
{
    const QDir folder(_settings.saveDir);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot) : QString();
    QString candidate = folder.filePath(fileName);
    for (int n = 1; QFileInfo::exists(candidate) && n < 100000; ++n) {
        candidate = folder.filePath(u"%1 (%2)%3"_s.arg(base).arg(n).arg(ext));
    }
    return candidate;
}
