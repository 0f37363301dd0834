/*
 * Produces the listing text of one folder in successive batches. The first call of next() opens
 * the directory iterator, which later calls carry on from where the last one stopped. Each call
 * gathers entries, sorts them by name and only then formats them, so order holds within a batch
 * but not across batches.
 */
#include "ftp_listing.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace kestrelink {

using namespace Qt::StringLiterals;

FtpListing::FtpListing(FtpRoot root, QString folder, bool detailed)
    : _root(std::move(root)), _folder(std::move(folder)), _detailed(detailed)
{
}

FtpListing::~FtpListing() = default;

QByteArray FtpListing::next()
{
    if (!_entries) {
        _entries = std::make_unique<QDirIterator>(_folder, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                               QDir::NoDotAndDotDot);
    }
    std::vector<QFileInfo> batch;
    batch.reserve(kBatchEntries);
    // A skipped name does not count towards the batch, so the result is empty only once the
    // iterator has run out.
    while (static_cast<int>(batch.size()) < kBatchEntries && _entries->hasNext()) {
        _entries->next();
        QFileInfo entry = _entries->fileInfo();
        // A name with a line break would read as more than one entry; it cannot be listed faithfully.
        if (entry.fileName().contains(u'\n') || entry.fileName().contains(u'\r')) {
            continue;
        }
        batch.push_back(std::move(entry));
    }
    std::sort(batch.begin(), batch.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    QString text;
    for (const QFileInfo &entry : batch) {
        if (_detailed) {
            // A link that leads out of the root is named, never followed.
            const bool followed = !entry.isSymLink() || _root.contains(entry.absoluteFilePath());
            // A link out of the root appears as a plain file of size 0, which tells the client
            // nothing about its target.
            const bool folder = followed && entry.isDir();
            text += folder ? u"drwxr-xr-x"_s : u"-rw-r--r--"_s;
            text += u" 1 owner group "_s + QString::number(followed ? entry.size() : 0) + u" Jan 01 00:00 "_s;
        }
        text += entry.fileName() + u'\n';
    }
    return text.toUtf8();
}

} // namespace kestrelink
