/*
 * Turns a snapshot of the queue, the paired phone's name and two queue flags into the texts and
 * button states of the sending screen. The constructor settles the flags and computes the batch
 * figures once; the other methods only read them. Where several states hold at once, the order of
 * the checks decides which one is shown.
 */
#include "send_files_page.h"

#include "core/utils/formatters.h"
#include "features/transfer/models/file_type.h"

#include <algorithm>

namespace kestrelink {

using namespace Qt::StringLiterals;

// Sending wins over waiting, so the two are never both set here. The figures are computed from
// `files`, not from `queue`, which has been moved from by then. Members are initialised in the
// order of their declaration, so `files` must stay declared before `stats`.
SendFilesPage::SendFilesPage(std::optional<QString> pairedPhoneName, QList<PhoneOutgoingFile> queue,
                             bool isSending, bool isWaiting)
    : hasPhone(pairedPhoneName.has_value()),
      phoneName(pairedPhoneName.value_or(tr("Phone", "the phone's name while none is paired"))),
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
    // Paused and failed entries count as left to send, as ready ones do. An empty queue has none,
    // so it cannot be sent.
    const bool left = std::any_of(files.cbegin(), files.cend(), [](const PhoneOutgoingFile &file) {
        return file.phase() != PhoneOutgoingPhase::complete;
    });
    return hasPhone && left && !sending;
}

QString SendFilesPage::pillText() const
{
    return (hasPhone ? tr("Connected · %1") : tr("Not connected · %1")).arg(phoneName);
}

QString SendFilesPage::heroTitle() const
{
    // Sending is tested first, so a paused entry elsewhere in the queue does not change the title
    // during a transfer.
    if (sending) {
        return tr("Sending to %1").arg(phoneName);
    }
    if (waiting) {
        return tr("Waiting for %1").arg(phoneName);
    }
    if (hasPaused()) {
        return tr("Paused", "title: sending to the phone is paused");
    }
    // Without the lower bound an empty queue would match as 0 of 0 and claim that everything was
    // sent.
    if (stats.fileCount >= 1 && stats.completedCount == stats.fileCount) {
        return tr("All files sent");
    }
    return hasPhone ? tr("Ready to send") : tr("Connect a phone to send");
}

QString SendFilesPage::waitingText() const
{
    return waiting ? tr("Waiting for %1 — sending resumes when it is back").arg(phoneName) : QString();
}

QString SendFilesPage::countLine() const
{
    // "0 of 1 file", "2 of 3 files": the plural follows the number of files.
    return tr("%1 of %n file(s)", "files sent of the batch", stats.fileCount).arg(stats.completedCount);
}

QString SendFilesPage::activeLine() const
{
    // The index counts from 0 and the text from 1: index 2 in a queue of 5 gives "File 3 of 5".
    return stats.activeFile ? tr("File %1 of %2", "the file being sent, and how many there are")
                                  .arg(stats.activeIndex + 1)
                                  .arg(stats.fileCount)
                            : QString();
}

QString SendFilesPage::bytesLine() const
{
    return tr("%1 of %2", "bytes sent of the total size")
        .arg(formatFileSize(stats.sentBytes), formatFileSize(stats.totalBytes));
}

QString SendFilesPage::filesSummary() const
{
    return u"%1 · %2"_s.arg(stats.fileCount).arg(formatFileSize(stats.totalBytes));
}

QString SendFilesPage::primaryLabel() const
{
    if (sending) {
        return tr("Sending…");
    }
    return hasPaused() ? tr("Resume", "button: resume sending to the phone")
                       : tr("Send Files", "button: send the files to the phone");
}

bool SendFilesPage::rowShowsProgress(const PhoneOutgoingFile &file)
{
    // A failed entry keeps its progress only if some bytes count as sent; one that failed at 0
    // bytes shows just its size and type.
    return file.phase() == PhoneOutgoingPhase::sending || file.phase() == PhoneOutgoingPhase::paused ||
           (file.phase() == PhoneOutgoingPhase::failed && bytesSent(file) > 0);
}

QString SendFilesPage::rowDetail(const PhoneOutgoingFile &file)
{
    const QString type = fileTypeVisualFor(file.name()).longLabel;
    if (rowShowsProgress(file)) {
        // All three values go into one `arg` call, so a percent sign in one is not taken for a
        // placeholder.
        return tr("%1 of %2 · %3", "bytes sent of the file's size, then its type")
            .arg(formatFileSize(bytesSent(file)), formatFileSize(file.sizeBytes()), type);
    }
    return u"%1 · %2"_s.arg(formatFileSize(file.sizeBytes()), type);
}

} // namespace kestrelink
