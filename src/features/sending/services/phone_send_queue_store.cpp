/*
 * Turns a waiting batch into one JSON object on disk and back. save() runs toJson() and hands the
 * result to jsonfile::write(); load() reads the object and passes it through fromJson(), which
 * checks the fields before a PhoneOutgoingFile is built from them. The directory provider is asked
 * for the path at each call, so the store holds no open file and no cached copy of the batch.
 */
#include "phone_send_queue_store.h"

#include "core/utils/io_error.h"
#include "core/utils/json_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace kestrelink {

PhoneSendQueueStore::PhoneSendQueueStore(SupportDirectoryProvider directory)
    : _directory(std::move(directory))
{
}

QString PhoneSendQueueStore::filePath() const
{
    return QDir(_directory()).filePath(kFileName);
}

Json PhoneSendQueueStore::toJson(const Saved &saved)
{
    Json files = Json::array();
    for (const PhoneOutgoingFile &file : saved.files) {
        Json entry{{"path", toStd(file.path())},
                   {"name", toStd(file.name())},
                   {"sizeBytes", file.sizeBytes()},
                   {"modifiedAt", file.modifiedAt()},
                   {"sentBytes", file.sentBytes()}};
        // The key is written even without an id, as null, so each entry has the same six keys.
        entry["transferId"] = file.transferId() ? Json(toStd(*file.transferId())) : Json(nullptr);
        files.push_back(std::move(entry));
    }
    return Json{{"phoneDeviceId", toStd(saved.phoneDeviceId)}, {"files", std::move(files)}};
}

std::optional<PhoneSendQueueStore::Saved> PhoneSendQueueStore::fromJson(const Json &json)
{
    // A missing key reads as 0, while a value that is not an integer, such as 1.5 or a string,
    // gives none. The checks below decide what 0 means: a missing sizeBytes is refused, a missing
    // modifiedAt or sentBytes passes.
    const auto integer = [](const Json &entry, const char *key) -> std::optional<qint64> {
        const auto it = entry.find(key);
        if (it == entry.end()) {
            return qint64{0};
        }
        if (!it->is_number_integer()) {
            return std::nullopt;
        }
        return it->get<qint64>();
    };
    try {
        if (!json.is_object()) {
            return std::nullopt;
        }
        Saved saved;
        saved.phoneDeviceId = jsonfile::optionalText(json, "phoneDeviceId").value_or(QString()).trimmed();
        const auto files = json.find("files");
        if (saved.phoneDeviceId.isEmpty() || files == json.end() || !files->is_array()) {
            return std::nullopt;
        }
        QSet<QString> paths;
        // All or nothing: one bad entry rejects the whole batch, so the caller never gets part of
        // a queue.
        for (const Json &entry : *files) {
            if (!entry.is_object()) {
                return std::nullopt;
            }
            const QString path = jsonfile::optionalText(entry, "path").value_or(QString());
            QString name = jsonfile::optionalText(entry, "name").value_or(QString());
            const auto size = integer(entry, "sizeBytes");
            const auto modified = integer(entry, "modifiedAt");
            const auto sent = integer(entry, "sentBytes");
            const std::optional<QString> transferId = jsonfile::optionalText(entry, "transferId");
            if (path.isEmpty() || paths.contains(path) || !size || *size <= 0 || !modified || *modified < 0 ||
                !sent || *sent < 0) {
                return std::nullopt;
            }
            paths.insert(path);
            // A missing name does not cost the batch, since the path supplies it: "/a/b.txt" gives
            // "b.txt".
            if (name.isEmpty()) {
                name = QFileInfo(path).fileName();
            }
            // A count above the size is cut to it, which keeps progress between 0 and 1: 150 sent
            // of 100 gives 100 and 1.0. The size is above 0 by the check before, so the division
            // holds.
            const qint64 held = std::min(*sent, *size);
            const PhoneOutgoingFile file =
                PhoneOutgoingFile(path, name, *size, *modified)
                    .with({.phase = PhoneOutgoingPhase::ready,
                           .progress = static_cast<double>(held) / static_cast<double>(*size),
                           .sentBytes = held,
                           .transferId =
                               transferId && !transferId->isEmpty() ? transferId : std::optional<QString>()});
            saved.files.append(file);
        }
        return saved;
    } catch (const std::exception &) {
        // A text field holding another type.
        return std::nullopt;
    }
}

std::optional<PhoneSendQueueStore::Saved> PhoneSendQueueStore::load() const
{
    const auto json = jsonfile::readObject(filePath());
    return json ? fromJson(*json) : std::nullopt;
}

void PhoneSendQueueStore::save(const Saved &saved) const
{
    jsonfile::write(filePath(), toJson(saved));
}

void PhoneSendQueueStore::clear() const
{
    QFile file(filePath());
    // A file that is not there counts as cleared, so clear() can be called twice.
    if (file.exists() && !file.remove()) {
        throw IoError(file.errorString());
    }
}

} // namespace kestrelink
