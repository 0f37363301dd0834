#pragma once

#include <QString>

#include <stdexcept>

namespace kestrelink {

// A file system failure that reaches the caller of a save or a folder creation. The message is the
// operating system's text, ready to be shown after a fixed prefix.
class IoError : public std::runtime_error {
public:
    explicit IoError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const noexcept { return _message; }

private:
    QString _message;
};

} // namespace kestrelink
