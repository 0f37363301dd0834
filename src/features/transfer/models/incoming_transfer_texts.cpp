/*
 * Turns one transfer record into the finished texts and numbers that the window and the mini card
 * show. The constructor reads the record once and fills plain fields, using the static helpers for
 * percentage, time left and clock form. Texts are filled whatever the phase, so the screen picks
 * the ones that fit. Order matters in two places: percent is set before the lines built from it,
 * and the failure block comes after the ordinary cancelled texts because it overwrites them.
 */
#include "incoming_transfer_texts.h"

#include "core/platform/save_folder_service.h"
#include "core/utils/formatters.h"
#include "features/transfer/models/file_type.h"

#include <cmath>

namespace kestrelink {

using namespace Qt::StringLiterals;

// Rounds to the nearest whole percent, so 0.996 already gives 100 before the transfer is complete.
// The clamp comes before the cast, so a progress outside 0..1 cannot leave the range.
int IncomingTransferTexts::percentOf(double progress)
{
    return static_cast<int>(std::clamp(std::round(100.0 * progress), 0.0, 100.0));
}

// Divides the bytes left by the speed and rounds up: 10,000,000 bytes at progress 0.25 leave
// 7,500,000, which at 2,000,000 bytes per second is 3.75, so 4 seconds. The result is capped at
// kMaxRemainingSeconds, one day, however slow the transfer is.
qint64 IncomingTransferTexts::remainingSeconds(const IncomingFileTransfer &transfer, bool zeroWhilePaused)
{
    // A speed below 1 also covers zero, which would otherwise be the divisor below.
    if (transfer.progress() >= 0.999 || transfer.bytesPerSecond() < 1 ||
        (zeroWhilePaused && transfer.phase() == IncomingTransferPhase::paused)) {
        return 0;
    }
    const double left = std::round(static_cast<double>(transfer.sizeBytes()) * (1.0 - transfer.progress()));
    const double seconds = std::ceil(left / static_cast<double>(transfer.bytesPerSecond()));
    return static_cast<qint64>(std::clamp(seconds, 0.0, static_cast<double>(kMaxRemainingSeconds)));
}

// Hours are not wrapped into days: the longest time left, 86400 seconds, has 24 as its hours. For
// 187 seconds the parts are 0, 3 and 7.
QString IncomingTransferTexts::clockText(qint64 seconds)
{
    return twoDigits(static_cast<int>(seconds / 3600)) + u':' +
           twoDigits(static_cast<int>(seconds / 60 % 60)) + u':' + twoDigits(static_cast<int>(seconds % 60));
}

QString IncomingTransferTexts::savedLocationOf(const IncomingFileTransfer &transfer)
{
    return SaveFolderService::toDisplayPath(transfer.savedPath());
}

IncomingTransferTexts::IncomingTransferTexts(const IncomingFileTransfer &transfer)
{
    const IncomingTransferPhase state = transfer.phase();
    const bool awaiting = state == IncomingTransferPhase::awaitingAccept;
    const bool paused = state == IncomingTransferPhase::paused;
    // Indexed by the number of the enumerator, so the names must stay in the order of
    // IncomingTransferPhase; a phase added there needs its name at the same position here.
    static const char *const phaseNames[] = {"awaitingAccept", "receiving", "paused", "complete",
                                             "cancelled"};
    phase = QString::fromLatin1(phaseNames[static_cast<int>(state)]);
    finished = transfer.isFinished();
    // A transfer that ends while minimized leaves the mini card, though its minimized flag stays
    // set.
    showsMiniCard = transfer.minimized() && !finished;
    switch (state) {
    case IncomingTransferPhase::complete:
        title = tr("Transfer complete");
        break;
    case IncomingTransferPhase::cancelled:
        title = tr("Transfer cancelled");
        break;
    case IncomingTransferPhase::paused:
        title = tr("Transfer paused");
        break;
    default:
        title = tr("Incoming transfer");
    }
    fileName = transfer.fileName();
    fromName = transfer.fromName();
    fromIp = transfer.fromIp();
    const FileTypeVisual visual = fileTypeVisualFor(transfer.fileName());
    fileIcon = visual.assetPath;
    const QString sizeText = formatFileSize(transfer.sizeBytes());
    detailLine = visual.longLabel + u" • "_s + sizeText;
    statusLine = awaiting ? tr("Waiting for you to accept…")
                 : paused ? tr("Paused — waiting for the phone to resume")
                          : tr("Receiving file...");
    percent = percentOf(transfer.progress());
    percentText = QString::number(percent) + u'%';
    // The bar stays empty until the user accepts, whatever progress the record holds.
    barValue = awaiting ? 0.0 : std::clamp(transfer.progress(), 0.0, 1.0);
    speedText = formatTransferSpeed(transfer.bytesPerSecond());
    belowBarLeft = paused ? tr("Paused") : speedText;
    belowBarRight = paused ? tr("Resume on your phone to continue")
                           : tr("%1 remaining").arg(clockText(remainingSeconds(transfer, false)));

    completeSummary = tr("%1 (%2) from %3").arg(transfer.fileName(), sizeText, transfer.fromName());
    savedLocation = savedLocationOf(transfer);
    problem = transfer.problem();
    cancelledSummary = transfer.problem().isEmpty()
                           ? tr("%1 stopped sending this file.").arg(transfer.fromName())
                           : tr("The file was not saved.");
    endedHeading = tr("Transfer cancelled");
    failed = state == IncomingTransferPhase::cancelled && transfer.failed();
    // Replaces four texts set above: title, endedHeading, cancelledSummary and problem. Moved any
    // earlier, this block would lose its wording to the ordinary cancelled texts.
    if (failed) {
        // The phone was told that the transfer is cancelled; the user is told what happened here.
        title = tr("Transfer failed");
        endedHeading = title;
        cancelledSummary = tr("This computer could not save the file from %1.").arg(transfer.fromName());
        problem = transfer.failure() == IncomingTransferFailure::diskFull
                      ? tr("The disk is full. Free some space, then send the file again.")
                      : tr("The file could not be written to the save folder.");
    }
    // Below one whole percent the stop position is left out: progress 0.004 rounds to 0 and shows
    // the size alone.
    cancelledSizeLine = percent >= 1 ? tr("%1 · stopped at %2%").arg(sizeText).arg(percent) : sizeText;

    miniStatusLine = awaiting ? tr("Waiting for you to accept · from %1").arg(transfer.fromName())
                     : paused ? tr("Paused · from %1").arg(transfer.fromName())
                              : tr("Receiving from %1 · %2").arg(transfer.fromName(), sizeText);
    miniBottomLeft = awaiting ? tr("Action needed") : paused ? tr("Paused on phone") : speedText;
    const qint64 miniRemaining = remainingSeconds(transfer, true);
    miniBottomRight = awaiting            ? tr("Tap to review")
                      : paused            ? tr("Waiting to resume")
                      : miniRemaining > 0 ? tr("%1 left").arg(clockText(miniRemaining))
                                          : tr("Almost done");
    miniCloseTooltip = awaiting ? tr("Decline", "tooltip: refuse the incoming file")
                                : tr("Cancel", "tooltip: stop the incoming transfer");
}

} // namespace kestrelink
