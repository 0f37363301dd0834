#pragma once

#include <QString>

#include <stdexcept>

namespace kestrelink {

// A failed step of a check or a download; its text goes to the log, never to the user.
class UpdateFailure : public std::runtime_error {
public:
    explicit UpdateFailure(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace kestrelink
