// Fuzzes the readers of the state files and of the update feed with any bytes such a file may hold
// (a damaged disk, another program, an edited file, an answer from the network). The first byte
// chooses the reader. Checks, besides crashes and leaks: a record that is accepted writes itself as
// JSON that reads back to a record that writes the same JSON, keys in the same order (the received
// files list as a whole: every entry whose file exists is kept); an accepted feed's installers are
// saved directly in the download folder, under a name that is neither "." nor "..".
#include "core/platform/desktop_identity.h"
#include "core/utils/io_error.h"
#include "core/utils/json_file.h"
#include "features/connection/models/connection_settings.h"
#include "features/phone/models/connected_device.h"
#include "features/settings/models/app_settings.h"
#include "features/transfer/services/received_files_store.h"
#include "features/updates/models/update_manifest.h"
#include "features/updates/services/update_download_folder.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <optional>

using kestrelink::Json;
using kestrelink::fuzz::require;

namespace {

// Compared as written JSON rather than as records: a record may hold what it never writes (a clear
// FTP password left by an older version is read once, to move it into the keychain).
template <typename Record> void roundTrip(const Json &json)
{
    const std::optional<Record> record = Record::fromJson(json);
    if (!record) {
        return;
    }
    const Json written = record->toJson();
    const std::optional<Record> again = Record::fromJson(written);
    require(again.has_value(), "a record's own JSON is refused");
    require(again->toJson().dump() == written.dump(), "a record's own JSON reads back as another record");
}

void receivedFiles(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto exists = [](const QString &) {
        return true;
    };
    const QDateTime loadedAt(QDate(2026, 12, 16), QTime(12, 0));
    QList<kestrelink::ReceivedFile> files;
    try {
        files = kestrelink::ReceivedFilesStore::readList(bytes, exists, loadedAt);
    } catch (const std::exception &) {
        return; // a field of the wrong type: the list is not loaded
    }
    const Json list = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    qsizetype listed = 0;
    for (const Json &element : list.is_array() ? list : Json::array()) {
        const auto text = [&element](const char *key) {
            const auto it = element.find(key);
            return it != element.end() && it->is_string() && !kestrelink::toQString(*it).trimmed().isEmpty();
        };
        listed += element.is_object() && text("name") && text("savedPath") ? 1 : 0;
    }
    require(files.size() == listed, "an entry whose file exists is dropped");
    for (const kestrelink::ReceivedFile &file : files) {
        require(!file.id().trimmed().isEmpty() && !file.name().isEmpty() && file.receivedAt().isValid(),
                "an entry is listed without an id, a name or a time");
    }
    const Json written = kestrelink::ReceivedFilesStore::writeList(files);
    const QByteArray writtenBytes = QByteArray::fromStdString(written.dump());
    const Json again = kestrelink::ReceivedFilesStore::writeList(
        kestrelink::ReceivedFilesStore::readList(writtenBytes, exists, loadedAt));
    require(again.dump() == written.dump(), "the received files list reads back as another list");
}

void feed(const Json &json)
{
    const std::optional<kestrelink::UpdateManifest> manifest = kestrelink::UpdateManifest::fromJson(json);
    if (!manifest) {
        return;
    }
    const QString folder = QStringLiteral("/tmp/kestrelink-fuzz/kestrelink-updates");
    for (const kestrelink::UpdateAsset *asset :
         {&manifest->windows(), &manifest->macos(), &manifest->linux()}) {
        QString path;
        try {
            path = kestrelink::UpdateDownloadFolder(folder).filePathFor(*asset);
        } catch (const kestrelink::IoError &) {
            continue; // no file name at all: the download is refused
        }
        const QFileInfo file(path);
        require(QDir::cleanPath(file.absolutePath()) == folder,
                "an installer is saved outside the download folder");
        require(file.fileName() != QStringLiteral(".") && file.fileName() != QStringLiteral(".."),
                "an installer is saved as . or ..");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::uint8_t reader = data[0] % 6;
    if (reader == 5) {
        receivedFiles(data + 1, size - 1);
        return 0;
    }
    const Json json = Json::parse(data + 1, data + size, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) {
        return 0;
    }
    switch (reader) {
    case 0:
        roundTrip<kestrelink::ConnectionSettings>(json);
        break;
    case 1:
        roundTrip<kestrelink::AppSettings>(json);
        break;
    case 2:
        roundTrip<kestrelink::ConnectedDevice>(json);
        break;
    case 4:
        roundTrip<kestrelink::DesktopIdentity>(json);
        break;
    default:
        feed(json);
        break;
    }
    return 0;
}
