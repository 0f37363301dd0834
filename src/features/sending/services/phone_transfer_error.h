#pragma once

#include <QString>

#include <stdexcept>

namespace kestrelink {

// What the phone's transfer API answered instead of what was asked (a refusal such as
// "transfer_in_progress", or "offer_failed", "upload_failed"), an upload stopped by this side
// ("paused", "cancelled", "short_read"), or an answer that is not what the protocol allows (format).
// Socket and time-out failures are `SocketError`s instead. The send queue reads only the text.
class PhoneTransferError : public std::runtime_error {
public:
    enum class Kind { state, format };

    explicit PhoneTransferError(const QString &message, Kind kind = Kind::state)
        : std::runtime_error(message.toStdString()), _message(message), _kind(kind)
    {
    }
    const QString &message() const noexcept { return _message; }
    Kind kind() const noexcept { return _kind; }

private:
    QString _message;
    Kind _kind;
};

} // namespace kestrelink
