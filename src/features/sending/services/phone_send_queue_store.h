#pragma once

#include "core/platform/app_support_directory.h"
#include "core/utils/json_file.h"
#include "features/sending/models/phone_outgoing_file.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrelink {

// send_queue.json: the files that wait for the paired phone to come back, so that the batch goes on
// after a restart. No file while nothing waits.
class PhoneSendQueueStore {
public:
    static inline const QString kFileName = QStringLiteral("send_queue.json");

    struct Saved {
        // The phone the files are for; they are sent to no other.
        QString phoneDeviceId;
        // Each entry `ready`, with the bytes the phone held and its transfer id as last known.
        QList<PhoneOutgoingFile> files;
    };

    explicit PhoneSendQueueStore(SupportDirectoryProvider directory = appSupportDirectory);

    // None for a missing file, and for a damaged one: not JSON, a field of the wrong type, no phone
    // id, an entry without a path or with a size not above 0, the same path twice.
    std::optional<Saved> load() const;
    // Throws IoError.
    void save(const Saved &saved) const;
    // Throws IoError.
    void clear() const;

    static Json toJson(const Saved &saved);
    static std::optional<Saved> fromJson(const Json &json);

private:
    QString filePath() const;

    SupportDirectoryProvider _directory;
};

} // namespace kestrelink
