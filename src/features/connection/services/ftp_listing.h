#pragma once

#include "features/connection/services/ftp_root.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QDirIterator;

namespace kestrelink {

// The LIST or NLST text of one folder, produced a batch of entries at a time so that neither a large
// folder nor a client that reads slowly makes anyone hold the whole listing. Each batch is sorted by
// name (a folder of up to `kBatchEntries` entries comes out wholly sorted). Meant for a worker
// thread: one call at a time, from any one thread after another.
class FtpListing {
public:
    static constexpr int kBatchEntries = 1000;

    FtpListing(FtpRoot root, QString folder, bool detailed);
    ~FtpListing();
    FtpListing(const FtpListing &) = delete;
    FtpListing &operator=(const FtpListing &) = delete;

    // The lines of the next batch of entries, UTF-8, each ended by a line feed; empty at the end.
    QByteArray next();

private:
    FtpRoot _root;
    QString _folder;
    bool _detailed;
    std::unique_ptr<QDirIterator> _entries;
};

} // namespace kestrelink
