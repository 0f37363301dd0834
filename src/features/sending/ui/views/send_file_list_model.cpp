/*
 * Answers a view's request for one value of one file row. data() finds the row and passes the file
 * to the helper that knows the answer: the status, the page's row functions, the file type lookup
 * or fraction(). The values are computed at each request, not cached here.
 */
#include "send_file_list_model.h"

#include "features/sending/ui/models/batch_stats.h"
#include "features/sending/ui/models/send_file_status.h"
#include "features/sending/ui/models/send_files_page.h"
#include "features/transfer/models/file_type.h"

#include <algorithm>

namespace kestrelink {

QVariant SendFileListModel::data(const QModelIndex &index, int role) const
{
    const PhoneOutgoingFile *file = rowAt(index);
    if (!file) {
        // An index without a row gives an empty QVariant, as does an unknown role.
        return {};
    }
    switch (role) {
    case PathRole:
        return file->path();
    case NameRole:
        return file->name();
    case IconRole:
        return fileTypeVisualFor(file->name()).assetPath;
    case StatusLabelRole:
        return SendFileStatus::of(*file).label;
    case StatusIconRole:
        return SendFileStatus::of(*file).icon;
    case StatusColorRole:
        return SendFileStatus::of(*file).colorRole;
    case DetailRole:
        return SendFilesPage::rowDetail(*file);
    case ShowsProgressRole:
        return SendFilesPage::rowShowsProgress(*file);
    case FractionRole:
        return fraction(*file);
    case PausedRole:
        return file->phase() == PhoneOutgoingPhase::paused;
    default:
        return {};
    }
}

QHash<int, QByteArray> SendFileListModel::roleNames() const
{
    // QML delegates reach the values by these names, so a role needs an entry here and a renamed
    // one must change in the delegates too.
    return {
        {PathRole, "path"},
        {NameRole, "name"},
        {IconRole, "icon"},
        {StatusLabelRole, "statusLabel"},
        {StatusIconRole, "statusIcon"},
        {StatusColorRole, "statusColor"},
        {DetailRole, "detail"},
        {ShowsProgressRole, "showsProgress"},
        {FractionRole, "fraction"},
        {PausedRole, "paused"},
    };
}

double SendFileListModel::fraction(const PhoneOutgoingFile &file)
{
    // Guards the division below against an empty file.
    if (file.sizeBytes() <= 0) {
        return 0.0;
    }
    // Casting before the division keeps the fraction: 30 of 120 bytes gives 0.25. The clamp holds
    // a count above the size at 1.
    return std::clamp(static_cast<double>(bytesSent(file)) / static_cast<double>(file.sizeBytes()), 0.0, 1.0);
}

} // namespace kestrelink
