#include "send_files_page.h"

#include "core/utils/formatters.h"
#include "features/transfer/models/file_type.h"

#include <algorithm>

namespace kestrelink {

using namespace Qt::StringLiterals;

SendFilesPage::SendFilesPage(std::optional<QString> pairedPhoneName, QList<PhoneOutgoingFile> queue,
                             bool isSending, bool isWaiting)
    : hasPhone(pairedPhoneName.has_value()), phoneName(pairedPhoneName.value_or(u"Phone"_s)),
      files(std::move(queue)), sending(isSending), waiting(isWaiting && !isSending),
      stats(BatchStats::from(files))
{
}

bool SendFilesPage::hasPaused() const
{
    return std::any_of(files.cbegin(), files.cend(), [](const PhoneOutgoingFile &file) {
        return file.phase() == PhoneOutgoingPhase::paused;
    });
}

bool SendFilesPage::canSend() const
{
    const bool left = std::any_of(files.cbegin(), files.cend(), [](const PhoneOutgoingFile &file) {
        return file.phase() != PhoneOutgoingPhase::complete;
    });
    return hasPhone && left && !sending;
}

QString SendFilesPage::pillText() const
{
    return (hasPhone ? u"Connected · %1"_s : u"Not connected · %1"_s).arg(phoneName);
}

QString SendFilesPage::heroTitle() const
{
    if (sending) {
        return u"Sending to %1"_s.arg(phoneName);
    }
    if (waiting) {
        return u"Waiting for %1"_s.arg(phoneName);
    }
    if (hasPaused()) {
        return u"Paused"_s;
    }
    if (stats.fileCount >= 1 && stats.completedCount == stats.fileCount) {
        return u"All files sent"_s;
    }
    return hasPhone ? u"Ready to send"_s : u"Connect a phone to send"_s;
}

QString SendFilesPage::waitingText() const
{
    return waiting ? u"Waiting for %1 — sending resumes when it is back"_s.arg(phoneName) : QString();
}

QString SendFilesPage::countLine() const
{
    if (stats.fileCount == 1) {
        return u"%1 of 1 file"_s.arg(stats.completedCount);
    }
    return u"%1 of %2 files"_s.arg(stats.completedCount).arg(stats.fileCount);
}

QString SendFilesPage::activeLine() const
{
    return stats.activeFile ? u"File %1 of %2"_s.arg(stats.activeIndex + 1).arg(stats.fileCount) : QString();
}

QString SendFilesPage::bytesLine() const
{
    return u"%1 of %2"_s.arg(formatFileSize(stats.sentBytes), formatFileSize(stats.totalBytes));
}

QString SendFilesPage::filesSummary() const
{
    return u"%1 · %2"_s.arg(stats.fileCount).arg(formatFileSize(stats.totalBytes));
}

QString SendFilesPage::primaryLabel() const
{
    if (sending) {
        return u"Sending…"_s;
    }
    return hasPaused() ? u"Resume"_s : u"Send Files"_s;
}

bool SendFilesPage::rowShowsProgress(const PhoneOutgoingFile &file)
{
    return file.phase() == PhoneOutgoingPhase::sending || file.phase() == PhoneOutgoingPhase::paused ||
           (file.phase() == PhoneOutgoingPhase::failed && bytesSent(file) > 0);
}

QString SendFilesPage::rowDetail(const PhoneOutgoingFile &file)
{
    const QString type = fileTypeVisualFor(file.name()).longLabel;
    if (rowShowsProgress(file)) {
        return u"%1 of %2 · %3"_s.arg(formatFileSize(bytesSent(file)), formatFileSize(file.sizeBytes()),
                                      type);
    }
    return u"%1 · %2"_s.arg(formatFileSize(file.sizeBytes()), type);
}

} // namespace kestrelink
