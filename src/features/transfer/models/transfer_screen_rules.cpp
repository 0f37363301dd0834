/*
 * Lets QML ask for display texts by file name or by transfer record, passing each request on to
 * the file type table or to IncomingTransferTexts.
 */
#include "transfer_screen_rules.h"

#include "features/transfer/models/file_type.h"
#include "features/transfer/models/incoming_file_transfer.h"

namespace kestrelink {

QString TransferScreenRules::shortTypeLabel(const QString &fileName)
{
    return fileTypeVisualFor(fileName).shortLabel;
}

QString TransferScreenRules::fileIcon(const QString &fileName)
{
    return fileTypeVisualFor(fileName).assetPath;
}

IncomingTransferTexts TransferScreenRules::incomingTransfer(const QVariant &transfer)
{
    // An invalid QVariant, which IncomingTransfers::currentValue() gives when there is no
    // transfer, ends here too.
    if (!transfer.canConvert<IncomingFileTransfer>()) {
        return {};
    }
    return IncomingTransferTexts(transfer.value<IncomingFileTransfer>());
}

} // namespace kestrelink
