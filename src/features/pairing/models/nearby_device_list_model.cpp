/*
 * Exposes the nearby phones to QML as list rows, each readable as a whole device or field by
 * field. Storage and merging come from the keyed base class; this code adds the roles and the
 * count signal.
 */
#include "nearby_device_list_model.h"

namespace kestrelink {

NearbyDeviceListModel::NearbyDeviceListModel(QObject *parent) : KeyedListModel(parent)
{
    // `count` is read from rowCount(), so it has to be announced when rows come or go.
    connect(this, &QAbstractItemModel::rowsInserted, this, &NearbyDeviceListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &NearbyDeviceListModel::countChanged);
}

QVariant NearbyDeviceListModel::data(const QModelIndex &index, int role) const
{
    // A null row yields an empty QVariant.
    const NearbyDevice *device = rowAt(index);
    if (!device) {
        return {};
    }
    switch (role) {
    case DeviceRole:
        return QVariant::fromValue(*device);
    case DeviceIdRole:
        return device->deviceId();
    case Qt::DisplayRole:
    case NameRole:
        return device->name();
    case IpRole:
        return device->ip();
    case PlatformRole:
        return device->platform();
    default:
        return {};
    }
}

QHash<int, QByteArray> NearbyDeviceListModel::roleNames() const
{
    return {{DeviceRole, "device"},
            {DeviceIdRole, "deviceId"},
            {NameRole, "name"},
            {IpRole, "ip"},
            {PlatformRole, "platform"}};
}

} // namespace kestrelink
