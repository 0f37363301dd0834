/*
 * Keeps one paired phone as a JSON object in a single file, so saving another phone replaces the
 * first. Loading yields a phone or nothing, and PairedPhone relies on that at start.
 */
#include "connected_device_store.h"

#include "core/utils/io_error.h"

#include <QDir>
#include <QFile>

namespace kestrelink {

FileConnectedDeviceStore::FileConnectedDeviceStore(SupportDirectoryProvider directory)
    : _directory(std::move(directory))
{
}

QString FileConnectedDeviceStore::filePath() const
{
    // The provider is asked on each call, not once in the constructor.
    return QDir(_directory()).filePath(kFileName);
}

std::optional<ConnectedDevice> FileConnectedDeviceStore::load() const
{
    const auto json = jsonfile::readObject(filePath());
    if (!json) {
        return std::nullopt;
    }
    auto device = ConnectedDevice::fromJson(*json);
    // A phone without an id or a name counts as none.
    if (!device || device->deviceId().isEmpty() || device->name().isEmpty()) {
        return std::nullopt;
    }
    return device;
}

void FileConnectedDeviceStore::save(const ConnectedDevice &device) const
{
    jsonfile::write(filePath(), device.toJson());
}

void FileConnectedDeviceStore::clear() const
{
    QFile file(filePath());
    // No file means already cleared; only a failed removal throws.
    if (file.exists() && !file.remove()) {
        throw IoError(file.errorString());
    }
}

} // namespace kestrelink
