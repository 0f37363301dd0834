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
    return QDir(_directory()).filePath(kFileName);
}

QCoro::Task<std::optional<ConnectedDevice>> FileConnectedDeviceStore::load() const
{
    const auto json = jsonfile::readObject(filePath());
    if (!json) {
        co_return std::nullopt;
    }
    auto device = ConnectedDevice::fromJson(*json);
    if (!device || device->deviceId().isEmpty() || device->name().isEmpty()) {
        co_return std::nullopt;
    }
    co_return device;
}

QCoro::Task<> FileConnectedDeviceStore::save(ConnectedDevice device) const
{
    jsonfile::write(filePath(), device.toJson());
    co_return;
}

QCoro::Task<> FileConnectedDeviceStore::clear() const
{
    QFile file(filePath());
    if (file.exists() && !file.remove()) {
        throw IoError(file.errorString());
    }
    co_return;
}

} // namespace kestrelink
