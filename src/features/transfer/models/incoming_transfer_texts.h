#pragma once

#include "features/transfer/models/incoming_file_transfer.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// Everything the transfer window and the mini card show of one incoming transfer, worked out once
// from the record.
class IncomingTransferTexts {
    Q_GADGET
    QML_ANONYMOUS
    Q_DECLARE_TR_FUNCTIONS(IncomingTransferTexts)
    Q_PROPERTY(QString phase MEMBER phase CONSTANT)
    Q_PROPERTY(bool finished MEMBER finished CONSTANT)
    Q_PROPERTY(bool failed MEMBER failed CONSTANT)
    Q_PROPERTY(bool showsMiniCard MEMBER showsMiniCard CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString fileName MEMBER fileName CONSTANT)
    Q_PROPERTY(QString fromName MEMBER fromName CONSTANT)
    Q_PROPERTY(QString fromIp MEMBER fromIp CONSTANT)
    Q_PROPERTY(QString fileIcon MEMBER fileIcon CONSTANT)
    Q_PROPERTY(QString detailLine MEMBER detailLine CONSTANT)
    Q_PROPERTY(QString statusLine MEMBER statusLine CONSTANT)
    Q_PROPERTY(int percent MEMBER percent CONSTANT)
    Q_PROPERTY(QString percentText MEMBER percentText CONSTANT)
    Q_PROPERTY(double barValue MEMBER barValue CONSTANT)
    Q_PROPERTY(QString speedText MEMBER speedText CONSTANT)
    Q_PROPERTY(QString belowBarLeft MEMBER belowBarLeft CONSTANT)
    Q_PROPERTY(QString belowBarRight MEMBER belowBarRight CONSTANT)
    Q_PROPERTY(QString completeSummary MEMBER completeSummary CONSTANT)
    Q_PROPERTY(QString savedLocation MEMBER savedLocation CONSTANT)
    Q_PROPERTY(QString endedHeading MEMBER endedHeading CONSTANT)
    Q_PROPERTY(QString cancelledSummary MEMBER cancelledSummary CONSTANT)
    Q_PROPERTY(QString cancelledSizeLine MEMBER cancelledSizeLine CONSTANT)
    Q_PROPERTY(QString miniStatusLine MEMBER miniStatusLine CONSTANT)
    Q_PROPERTY(QString miniBottomLeft MEMBER miniBottomLeft CONSTANT)
    Q_PROPERTY(QString miniBottomRight MEMBER miniBottomRight CONSTANT)
    Q_PROPERTY(QString miniCloseTooltip MEMBER miniCloseTooltip CONSTANT)
    Q_PROPERTY(QString problem MEMBER problem CONSTANT)

public:
    static constexpr int kMaxRemainingSeconds = 86400;

    IncomingTransferTexts() = default;
    explicit IncomingTransferTexts(const IncomingFileTransfer &transfer);

    // round(100 × progress), within 0..100.
    static int percentOf(double progress);
    // Seconds left at the measured speed; 0 when done, or when nothing was measured.
    static qint64 remainingSeconds(const IncomingFileTransfer &transfer, bool zeroWhilePaused);
    // "00:03:07".
    static QString clockText(qint64 seconds);
    // Where the file was saved, under the name it was saved as, in display form: relative to the
    // home folder when inside it, else the full path.
    static QString savedLocationOf(const IncomingFileTransfer &transfer);

    QString phase, title, fileName, fromName, fromIp, fileIcon, detailLine, statusLine, percentText,
        speedText, belowBarLeft, belowBarRight, completeSummary, savedLocation, endedHeading,
        cancelledSummary, cancelledSizeLine, miniStatusLine, miniBottomLeft, miniBottomRight,
        miniCloseTooltip, problem;
    bool finished = false;
    // Ended because this computer could not keep the file (the pane of a cancelled transfer says so).
    bool failed = false;
    bool showsMiniCard = false;
    int percent = 0;
    double barValue = 0;
};

} // namespace kestrelink
