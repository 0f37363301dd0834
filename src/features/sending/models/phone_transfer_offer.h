#pragma once

#include <QString>

namespace kestrelink {

// The phone's answer to an offer of a file: its id for the transfer, whether its user (or its own
// auto-accept) took the file at once, and how much of the file it already holds from an earlier try.
class PhoneTransferOffer {
public:
    PhoneTransferOffer(QString transferId, bool accepted, qint64 receivedBytes)
        : _transferId(std::move(transferId)), _accepted(accepted), _receivedBytes(receivedBytes)
    {
    }

    // Never empty.
    const QString &transferId() const { return _transferId; }
    bool accepted() const { return _accepted; }
    // 0 when the phone did not say; the upload resumes from here.
    qint64 receivedBytes() const { return _receivedBytes; }

    bool operator==(const PhoneTransferOffer &) const = default;

private:
    QString _transferId;
    bool _accepted = false;
    qint64 _receivedBytes = 0;
};

} // namespace kestrelink
