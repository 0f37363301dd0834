#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrelink {

// The bytes as text when all of them are well-formed UTF-8, a leading byte order mark dropped; none
// at the first malformed or cut-off sequence.
std::optional<QString> strictUtf8(const QByteArray &bytes);

} // namespace kestrelink
