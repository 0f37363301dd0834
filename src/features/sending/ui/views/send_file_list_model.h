#pragma once

#include "core/utils/keyed_list_model.h"
#include "features/sending/models/phone_outgoing_file.h"

#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// The rows of the Send Files screen's file list: one per queued file, in queue order, each with what
// its row shows. A progress change redraws only its own row.
class SendFileListModel : public KeyedListModel<PhoneOutgoingFile> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Send Files screen's model owns its file list.")

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        NameRole,
        IconRole,
        StatusLabelRole,
        StatusIconRole,
        StatusColorRole,
        DetailRole,
        ShowsProgressRole,
        FractionRole,
        PausedRole,
    };

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setFiles(const QList<PhoneOutgoingFile> &files) { replaceRows(files); }

    // The bar's value: the bytes counted over the size, within 0 .. 1 (0 for an empty file).
    static double fraction(const PhoneOutgoingFile &file);

protected:
    QString rowKey(const PhoneOutgoingFile &row) const override { return row.path(); }
};

} // namespace kestrelink
