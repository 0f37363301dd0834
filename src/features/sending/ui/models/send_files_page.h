#pragma once

#include "features/sending/models/phone_outgoing_file.h"
#include "features/sending/ui/models/batch_stats.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrelink {

// Everything the Send Files screen derives from the paired phone and the send queue at each
// change: the phone pill, the progress hero's texts, and which actions are offered. The screen
// keeps no state of its own.
class SendFilesPage {
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(SendFilesPage)
    QML_ANONYMOUS
    Q_PROPERTY(QString phoneName MEMBER phoneName CONSTANT)
    Q_PROPERTY(QString pillText READ pillText CONSTANT)
    Q_PROPERTY(QString pillDotRole READ pillDotRole CONSTANT)
    Q_PROPERTY(QString heroTitle READ heroTitle CONSTANT)
    Q_PROPERTY(QString countLine READ countLine CONSTANT)
    Q_PROPERTY(QString activeLine READ activeLine CONSTANT)
    Q_PROPERTY(QString activeName READ activeName CONSTANT)
    Q_PROPERTY(QString bytesLine READ bytesLine CONSTANT)
    Q_PROPERTY(QString filesSummary READ filesSummary CONSTANT)
    Q_PROPERTY(QString primaryLabel READ primaryLabel CONSTANT)
    Q_PROPERTY(bool canSend READ canSend CONSTANT)
    Q_PROPERTY(bool hasPhone MEMBER hasPhone CONSTANT)
    Q_PROPERTY(bool hasPaused READ hasPaused CONSTANT)
    Q_PROPERTY(bool resetEnabled READ resetEnabled CONSTANT)
    Q_PROPERTY(bool sending MEMBER sending CONSTANT)
    Q_PROPERTY(bool waiting MEMBER waiting CONSTANT)
    Q_PROPERTY(QString waitingText READ waitingText CONSTANT)
    Q_PROPERTY(kestrelink::BatchStats stats MEMBER stats CONSTANT)

public:
    SendFilesPage() = default;
    // `phoneName` is the paired phone's name, none when no phone is paired.
    SendFilesPage(std::optional<QString> pairedPhoneName, QList<PhoneOutgoingFile> queue, bool isSending,
                  bool isWaiting = false);

    bool hasPhone = false;
    QString phoneName = tr("Phone", "the phone's name while none is paired");
    QList<PhoneOutgoingFile> files;
    bool sending = false;
    // The batch waits for the phone to come back and goes on by itself.
    bool waiting = false;
    BatchStats stats;

    bool hasPaused() const;
    // A phone is paired, something is left to send, and no run is in progress.
    bool canSend() const;
    bool resetEnabled() const { return !files.isEmpty() || sending; }
    QString pillText() const;
    QString pillDotRole() const
    {
        return hasPhone ? QStringLiteral("success") : QStringLiteral("textDisabled");
    }
    QString heroTitle() const;
    // "Waiting for {phone} — sending resumes when it is back" while the batch waits, else "".
    QString waitingText() const;
    QString countLine() const;
    // "File 2 of 3" while a file is active, else "".
    QString activeLine() const;
    // The active file's name, "" without one.
    QString activeName() const { return stats.activeFile ? stats.activeFile->name() : QString(); }
    // The ring's "{sent} of {total}".
    QString bytesLine() const;
    // The file card's "{fileCount} · {total size}".
    QString filesSummary() const;
    // "Sending…", "Resume" or "Send Files"; pressed, Resume resumes and Send Files sends.
    QString primaryLabel() const;

    // One row's second line: "{sent} of {size} · {type}" while its progress shows, else
    // "{size} · {type}".
    static QString rowDetail(const PhoneOutgoingFile &file);
    // A row shows its progress bar while sending or paused, and when it failed with bytes counted.
    static bool rowShowsProgress(const PhoneOutgoingFile &file);
};

} // namespace kestrelink
