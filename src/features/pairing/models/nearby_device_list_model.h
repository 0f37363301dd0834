#pragma once

#include "core/utils/keyed_list_model.h"
#include "features/discovery/models/nearby_device.h"

#include <QQmlEngine>

namespace kestrelink {

// The phones of the last nearby scan as the Home screen lists them; a new scan's result is merged
// in row by row.
class NearbyDeviceListModel : public KeyedListModel<NearbyDevice> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing controller owns the nearby list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { DeviceRole = Qt::UserRole + 1, DeviceIdRole, NameRole, IpRole, PlatformRole };

    explicit NearbyDeviceListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    const QList<NearbyDevice> &devices() const { return rows(); }
    void replace(const QList<NearbyDevice> &devices) { replaceRows(devices); }

Q_SIGNALS:
    void countChanged();

protected:
    QString rowKey(const NearbyDevice &device) const override { return device.deviceId(); }
};

} // namespace kestrelink
