#pragma once

#include <QString>

#include <stdexcept>

namespace kestrelink {

// A socket that could not be bound or reached; the message is the operating system's.
class SocketError : public std::runtime_error {
public:
    explicit SocketError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message)
    {
    }
    const QString &message() const noexcept { return _message; }

private:
    QString _message;
};

} // namespace kestrelink
